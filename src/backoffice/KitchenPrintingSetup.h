#pragma once
// The simple kitchen printing setup: one printer for every category, a
// printer per category, or no kitchen printing; whether the printers cut;
// tickets split per line or totalled per printer. The mode belongs to this
// computer (set.ini), the printers and the ticket mode to the store.
#include <QString>
#include <QStringList>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;
class QWidget;
class TADOConnection;
class TADOQuery;

namespace kitchensetup {

inline const QString kNoPrint = QStringLiteral("不打印");
inline const QString kNoCutter = QStringLiteral("不带切刀");
inline const QString kCutter = QStringLiteral("带切刀");
inline const QString kSplit = QStringLiteral("分单打印");
inline const QString kTotal = QStringLiteral("总单打印");

// [szqt] cdjms of this computer: 1, 2 or 3; 0 when set.ini is missing.
int ReadMode(const QString &iniPath);
void WriteMode(const QString &iniPath, int mode);
// setall.htdyms as the list shows it: "分单打印" or else "总单打印".
QString TicketMode(TADOConnection *conn);
// The printer of one category.
void SetCategoryPrinter(TADOConnection *conn, const QString &category, const QString &printer);

struct Choice {
    int mode = 3;
    QString printer, cutter;  // mode 1
    QString ticketMode;
    // The category row being edited (mode 2): written first.
    QString pendingCategory, pendingPrinter;
};
// The refusal of a choice, empty when it can be saved.
QString Validate(const Choice &c);
// Writes the choice in one transaction: the pending category, every
// category's printer and cutter in modes 1 and 3, the ticket mode.
void Save(TADOConnection *conn, const Choice &c);

}  // namespace kitchensetup

// "后台打印简易设置": the simple kitchen printing setup.
class Tszdy2 : public TForm {
    Q_OBJECT
public:
    explicit Tszdy2(QWidget *parent = nullptr);

    QLabel *titleLabel;               // title
    QRadioButton *onePrinterRadio;   // mode 1
    QRadioButton *printerPerCategoryRadio;   // mode 2
    QRadioButton *noKitchenPrintRadio;   // mode 3
    QComboBox *printerCombo;         // mode 1: printer
    QComboBox *cutterCombo;         // mode 1: cutter
    QWidget *categoryGroup;           // mode 2: category group
    QTableView *categoryGrid;            // 类别, 打印机名称
    QLabel *currentCategory;              // current category
    QComboBox *categoryPrinterCombo;       // current category's printer
    QComboBox *printModeCombo;         // 打印模式
    QLabel *notesLabel;               // notes
    QPushButton *saveButton;       // 保存
    QPushButton *closeButton;            // close picture
    TADOQuery *Categories;

    int Mode() const;
    void FormShow() override;
    void FormClose() override;
    void onePrinterClicked();
    void printerPerCategoryClicked();
    void noKitchenPrintClicked();
    void categoryPrinterChanged();
    void saveClicked();

private:
    void buildTitleBar(QWidget *s);
    void buildOnePrinter(QWidget *s);
    void buildPrinterPerCategory(QWidget *s);
    void buildPrintMode(QWidget *s);
    void connectControls();
    void ChooseMode(int mode);
    void EnableForMode(int mode);
    void LoadCategories();
    void ShowCurrentCategory();
    void StorePending();
    QString m_pendingCategory, m_pendingPrinter;
    bool m_loading = false;
};

inline constexpr LazyWindow<Tszdy2> szdy2{};

// The setup, modal over the grey layer.
void ShowKitchenPrintSetup();
