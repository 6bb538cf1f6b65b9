#pragma once
// The settlement centre "营业结算中心": shift handover, the daily settlement,
// the sales rankings, the history of printed handovers and the preview of
// every text report before it is printed. The reports come from the report
// holder (Tyybbzx); the statements of the window are in SettlementCentre.h.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>

#include "reports/ReportText.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"

class Tyybb2 : public TForm {
    Q_OBJECT
public:
    explicit Tyybb2(QWidget *parent = nullptr);

    // The pages in their order.
    enum class Page { Handover, Daily, Ranking, History, DailyRange };
    // Brings a page to the front (the openers call it before showing).
    void ShowPage(Page page);
    Page CurrentPage() const;

    QTabWidget *RzPageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3, *TabSheet4, *TabSheet7;
    QTextEdit *RichEdit1;      // the report preview
    QPushButton *FlatButton2;  // hidden "打印"
    QPushButton *Image1, *Image2, *Image3, *Image4, *Image5;  // header close pictures

    // handover
    QComboBox *RzComboBox3;
    QLabel *RzLabel39, *RzLabel40, *RzLabel41, *RzLabel42, *RzLabel45, *RzLabel52, *RzLabel53;
    QPushButton *FlatSpeedButton1, *FlatSpeedButton2, *FlatSpeedButton3, *FlatSpeedButton4;
    QCheckBox *RzCheckBox1;
    QSpinBox *RzSpinEdit1;
    QPushButton *FlatButton3, *FlatButton1, *FlatButton4;
    // daily settlement
    QDateTimeEdit *DateTimePicker1;
    QLabel *RzLabel46, *RzLabel47, *RzLabel48, *RzLabel49, *RzLabel50, *RzLabel51;
    QPushButton *FlatSpeedButton5, *FlatSpeedButton6, *FlatSpeedButton7, *FlatSpeedButton8, *FlatSpeedButton9;
    QCheckBox *RzCheckBox2;
    QSpinBox *RzSpinEdit2;
    QPushButton *FlatButton7, *FlatButton8, *FlatButton13;
    // sales ranking
    QTableView *DBGridEh1;
    QTabWidget *RzPageControl2;
    QWidget *TabSheet5, *TabSheet6;
    QDateTimeEdit *DateTimePicker2, *DateTimePicker4, *DateTimePicker5;
    QPushButton *FlatButton9, *FlatButton10, *FlatButton14, *FlatButton11, *FlatButton12, *FlatButton15;
    QSpinBox *RzSpinEdit3, *RzSpinEdit4;
    // history
    QDateEdit *DateTimePicker3;
    QComboBox *RzComboBox1;
    QPushButton *FlatButton6, *FlatButton5;
    // multi-day totals (its controls only)
    QDateTimeEdit *DateTimePicker6, *DateTimePicker7;
    QPushButton *FlatButton16, *FlatButton17, *FlatButton18;
    QLabel *RzLabel55, *RzLabel58, *RzLabel61, *RzLabel64, *RzLabel68, *RzLabel69;
    QPushButton *FlatSpeedButton10, *FlatSpeedButton11, *FlatSpeedButton12, *FlatSpeedButton13, *FlatSpeedButton14;
    QCheckBox *RzCheckBox3;
    QSpinBox *RzSpinEdit5;

    // The interval and till of the last "统计" since the window was shown.
    QString ShiftStart, ShiftEnd, ShiftTill;

    void FormShow() override;
    void FormClose() override;
    bool FormKeyDown(QKeyEvent *e) override;
    void Image2Click();

    void FlatButton3Click();   // 统计
    void FlatButton1Click();   // 交接班并登出
    void FlatSpeedButton1Click();
    void FlatSpeedButton2Click();
    void FlatSpeedButton3Click();
    void FlatButton7Click();   // 单日统计
    void FlatButton8Click();   // 打印日结算（财务分析）报表
    void FlatSpeedButton5Click();
    void FlatSpeedButton8Click();
    void FlatSpeedButton9Click();
    void FlatButton9Click();   // single-day ranking 统计
    void FlatButton10Click();  // single-day ranking 打印
    void FlatButton11Click();  // multi-day ranking 统计
    void FlatButton12Click();  // multi-day ranking 打印
    void DateTimePicker3Change();
    void RzComboBox1Change();
    void FlatButton6Click();   // 重打交接班报表
    void FlatButton2Click();   // hidden 打印
    void FlatButton4Click();
    void FlatButton5Click();
    void FlatButton13Click();
    void FlatButton17Click();
    void FlatButton14Click();
    void FlatButton15Click();

    // The preview: empties it / shows the holder's last report in it.
    void ClearPreview();
    void ShowPreview();
    // Nothing rendered: empty, or only the initial "打印报表".
    bool PreviewEmpty() const;

private:
    void ShowShiftFigures(const QString &start, const QString &end, const QString &till);
    void ShiftDetail(int kind);
    bool DailyDateRefused(const QDateTime &chosen);
    void DailyDetail(int kind);
    void PageChanged();
    void RankingPageChanged();
};

inline constexpr LazyWindow<Tyybb2> yybb2{};
