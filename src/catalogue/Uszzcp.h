#pragma once
// The product editor "商品设置": one product row of the back office's
// product data set (dmsz->products), new or existing, on one long
// scrolling page of ten groups with a column of section buttons. The save's
// rules are productstore::Save; the default notes are defaultnotes.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>
#include <functional>

#include "catalogue/CatalogueUi.h"
#include "ui/LazyWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class TADOQuery;

// The product lists of the back offices, refreshed after a product is saved
// (set by the back-office pages when they are built).
struct CatalogueHookSet {
    std::function<void()> refreshRestaurantProducts;  // Tszz.RefreshProductGrid
    std::function<void()> refreshConsoleProducts;     // Tszzx.RefreshProductGrid
};
CatalogueHookSet &CatalogueHooks();

class Tszzcp : public TCatalogueDialog {
    Q_OBJECT
public:
    Tszzcp();

    QString OldCode, OldBarcode, OldName;  // the edited product's; empty when adding
    bool FromConsole = false;              // opened by the supermarket console
    QByteArray Picture;                    // the JPEG shown, empty for none

    // section buttons and the page
    QVector<QPushButton *> SectionButtons;
    QScrollArea *ScrollBox1;
    QWidget *Page;
    QVector<QGroupBox *> Groups;
    QVector<int> SectionTops;

    // 商品基本资料
    QLineEdit *RzDBEdit1 /*tm*/, *RzDBEdit2 /*mc*/, *RzDBEdit3 /*py*/;
    QComboBox *RzDBComboBox1 /*dw*/, *RzDBComboBox2 /*bm*/, *RzDBComboBox3 /*tjbm1*/;
    QPushButton *FlatButton20 /*bm +*/, *FlatButton21 /*tjbm +*/;
    QLabel *Image1;
    QPushButton *FlatButton22 /*添加商品图片*/, *FlatButton23 /*清除商品图片*/;
    // 规格价格
    QComboBox *RzDBComboBox4 /*ggfs*/, *RzDBComboBox5 /*mrgg*/;
    QLineEdit *RzDBEdit4 /*gg*/, *RzDBEdit5 /*jg*/, *RzDBEdit6 /*jgv*/;
    QWidget *RzPanel1 /*sizes*/, *RzPanel2 /*variants*/;
    QLineEdit *RzDBEdit7 /*jgd*/, *RzDBEdit8 /*jgdv*/, *RzDBEdit9 /*jg 中*/, *RzDBEdit10 /*jgv 中*/;
    QLineEdit *RzDBEdit11 /*jgx*/, *RzDBEdit12 /*jgxv*/;
    QVector<QLineEdit *> VariantNames, VariantPrices, VariantMemberPrices;  // dgg1..8, djg1..8, djgv1..8
    QPushButton *FlatButton24 /*添加规格*/, *FlatButton25 /*收起规格*/;
    int VariantRowsShown = 2;
    // 打印设置
    QComboBox *RzDBComboBox6 /*cpw*/, *RzDBComboBox7 /*bqdy*/;
    QPushButton *FlatButton26 /*cpw +*/;
    // 多名称转换
    QLineEdit *RzDBEdit13 /*mc2*/, *RzDBEdit14 /*mc3*/, *RzDBEdit15 /*mc4*/;
    QComboBox *RzDBComboBox8, *RzDBComboBox9, *RzDBComboBox10;    // tjbm2..4
    QComboBox *RzDBComboBox11, *RzDBComboBox12, *RzDBComboBox13;  // cpw2..4
    // 折扣及积分
    QLineEdit *RzDBEdit16 /*mrzk*/;
    QCheckBox *RzDBCheckBox1 /*zkfa*/, *RzDBCheckBox2 /*jffa*/;
    // 商品属性
    QComboBox *RzDBComboBox14 /*dbjs*/, *RzDBComboBox15 /*taocan*/;
    // 营销属性
    QCheckBox *RzDBCheckBox3 /*yxmj*/, *RzDBCheckBox4 /*yxdebj*/;
    // 默认做法/备注
    QComboBox *RzComboBox1;  // note categories
    QTableView *DBGridEh1;   // the note catalogue (drag from here)
    QTableView *DBGridEh2;   // the product's links ("名称", "删除")
    // 进销存
    QCheckBox *RzDBCheckBox5 /*kms*/, *RzDBCheckBox6 /*jxc*/;
    QLineEdit *RzDBEdit17 /*kbjs*/;
    QDateEdit *DateTimePicker1 /*kgqrq*/, *DateTimePicker2 /*kscrq, hidden*/;

    QPushButton *FlatButton18 /*保存*/, *FlatButton19 /*取消*/;

    static TADOQuery *DataSet();  // dmsz->products

    void FormShow() override;
    void FormClose() override;
    void SectionClick(int index);
    void PriceModeChange();
    void NameChange();
    void FlatButton18Click();
    void FlatButton19Click();
    void FlatButton20Click();
    void FlatButton21Click();
    void FlatButton22Click();
    void FlatButton23Click();
    void FlatButton24Click();
    void FlatButton25Click();
    void FlatButton26Click();
    void RzComboBox1Change();
    // The drop of a catalogue note on the link list.
    void DBGridEh2DragDrop(const QString &noteName);
    // A click in the link list's "删除" column.
    void DBGridEh2CellClick(int row, int column);
    void CheckBoxClick(QCheckBox *box);
    void DateTimePicker1Change();
    void DateTimePicker2Change();
    // The focus target of a field name ("tm", "jgd", ...).
    QWidget *FieldControl(const QString &field) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildBasic(QWidget *g);
    void BuildPrices(QWidget *g);
    void BuildOthers();
    void BuildNotes(QWidget *g);
    void HookField(QLineEdit *e, const QString &kind, int maxBytes);
    void ShowPicture();
    void ReloadLinks();
    QString LinkProductName() const;
    QMap<QString, QWidget *> m_fields;
};

inline constexpr LazyWindow<Tszzcp> szzcp{};

// The editor's lists as the back offices fill them: categories, statistics
// categories (restaurant) and print stations.
void FillProductEditorLists(Tszzcp *w, bool restaurant);
// The back offices' opening of the editor, after their own checks: a new row
// appended with the starting values, or the current product of
// dmsz->products put into edit state; then the editor modally (the
// restaurant back office over Tbackground2). True when the product was saved.
bool OpenProductEditorRestaurant(bool adding);
bool OpenProductEditorConsole(bool adding);
