#pragma once
// The frame both back-office windows share: navigation buttons with their
// highlight colours, main pages of hidden-tab sub-pages, page buttons with
// their rights, help codes and extra steps, docking of other units' forms
// into named panels, and the closing routine. What differs between the
// restaurant back office (Tszz) and the console (Tszzx) is one ShellVariant.
#include <QColor>
#include <QHash>
#include <QLabel>
#include <QMap>
#include <QPushButton>
#include <QStackedWidget>
#include <QVector>
#include <functional>

#include "ui/TForm.h"

class BackOfficePage;
class QTableView;
class TBackOfficeShell;

// One sub-page: its sheet name, caption and the page class that fills it.
struct ShellSubPage {
    QString sheet;    // object name of the sheet
    QString caption;  // "商品管理"
    std::function<BackOfficePage *(TBackOfficeShell *)> make;
};
struct ShellMainPage {
    QString sheet, caption;
    QVector<ShellSubPage> subs;
};

// One page button of the tables: right, highlight pair, page, help code.
struct ShellButton {
    QString name;     // "bdl4", "bta9", "bt1"
    QString caption;
    QString right;    // operation name asked first ("" none)
    bool refusalNote = false;      // also "您没有该操作的权限。" after a refusal
    bool closeOnRefusal = false;   // a refusal closes the window
    QString main, sub;             // highlight pair ("" sub: none)
    QString column;                // main button whose column holds it ("" = main)
    QString page;                  // sheet shown ("" none)
    QString help;                  // console help picture code
    std::function<bool(TBackOfficeShell *)> before;  // extra step first; false stops
    std::function<void(TBackOfficeShell *)> after;   // extra step after showing
};

// A form of another unit docked into a panel at every showing.
struct ShellDock {
    QString form, panel, sheet;
};

struct ShellVariant {
    QString className, caption;
    int width = 989, height = 686;
    bool maximised = false;
    QString mainPrefix;  // "bdl" or "bt"
    int mainCount = 6;
    int subCount = 24;
    // colours: chosen / other, for main and sub buttons
    QColor mainChosen, mainOther, subChosen, subOther, subChosenText, subOtherText, mainText;
    // an empty sub name leaves the sub-buttons as they were (Tszz) or plain (console)
    bool emptySubClearsSubs = false;
    QVector<ShellMainPage> pages;
    QVector<ShellButton> buttons;
    QVector<ShellDock> docks;
    QStringList closeForms;  // docked forms closed when the window closes
    QStringList freeForms;   // and freed
    QStringList createFirst; // created when missing before docking
};

// The back-office variants.
const ShellVariant &RestaurantBackOffice();  // Tszz
const ShellVariant &BackOfficeConsole();     // Tszzx

// Hooks of the main window that the closing routine calls (filled in by the
// main window at start).
struct BackOfficeHooks {
    std::function<void()> reloadProductsAndCategories;  // LoadProductPage, LoadCategoryButtons (3)
    std::function<void()> endProgram;                   // enables the main window's closing timer
};
BackOfficeHooks &BackOfficeMainWindow();

class TBackOfficeShell : public TForm {
    Q_OBJECT
public:
    TBackOfficeShell(const ShellVariant &variant, const QString &name, QWidget *parent = nullptr);
    ~TBackOfficeShell() override;

    const ShellVariant &Variant() const { return m_variant; }

    // Colours the main and sub buttons (names "bdl4"/"bta9", "bt7"/"bta17").
    void HighlightNavButtons(const QString &mainName, const QString &subName);
    // Closes and frees the form's instance, creates a new one and docks it
    // into the named panel over its client area, shown. Null when the form
    // class does not exist yet (its panel stays empty).
    QWidget *EmbedForm(const QString &formClass, const QString &panelName);
    // The console's help bar: "<program>/img/spic/<code>.jpg", else "0000.jpg",
    // else nothing (the folder is made when missing).
    void ShowHelpPicture(const QString &code);
    // Shows a sub-page (bringing its main page forward) or a main page.
    void ShowPage(const QString &sheet);
    // Runs a page button by name as its click does.
    void ClickButton(const QString &name);
    // Saves every row of the grid as a file, proposing brand + store + " " + title.
    void ExportGrid(QTableView *grid, const QString &title);

    QPushButton *Button(const QString &name) const { return m_buttons.value(name); }
    QWidget *Panel(const QString &name) const;
    QWidget *Sheet(const QString &name) const { return m_sheets.value(name); }
    BackOfficePage *Page(const QString &sheet) const { return m_pages.value(sheet); }
    QString CurrentMain() const;
    QString CurrentSub() const;
    bool IsChosen(const QString &buttonName) const;

    QStackedWidget *mainPages;  // main pages
    QWidget *NavBar;               // the main buttons' strip or column
    QLabel *helpPicture = nullptr;      // console help picture
    QLabel *clockLabel = nullptr;       // console: "时间: " and the date and time
    QLabel *userNameLabel = nullptr;   // console: user name
    QLabel *storeNameLabel = nullptr;   // console: store name

    void FormShow() override;
    void FormClose() override;
    // Sets the console's clock to the time now.
    void ShowTime();

protected:
    // Docks every form of the variant's table.
    void DockForms();
    void Paint(QPushButton *b, bool chosen, bool main);
    QHash<QString, QPushButton *> m_buttons;
    QHash<QString, QWidget *> m_sheets;        // main and sub sheets
    QHash<QString, QStackedWidget *> m_subStacks;  // main sheet -> its sub stack
    QHash<QString, QString> m_parent;          // sub sheet -> main sheet
    QHash<QString, BackOfficePage *> m_pages;  // sub sheet -> page
    QHash<QString, bool> m_chosen;
    QHash<QString, QWidget *> m_panels;        // docking panels by name

private:
    void Build();
    void buildNavBar(int pageTop);
    void buildMainButtons();
    void buildMainPage(const ShellMainPage &mp, int pageWidth, int pageHeight);
    void buildSubButtons(const ShellMainPage &mp, QWidget *column, int pageHeight);
    void buildStatusBar(int pageTop, int pageWidth, int pageHeight);
    const ShellVariant &m_variant;
};
