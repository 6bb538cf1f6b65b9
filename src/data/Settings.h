#pragma once
// The readers of the till's configuration: one per key of the settings file
// "set.ini" and per column of the settings row (setall) and the identity row
// (copyright). Each reader applies the key's fallback, so every caller reads
// a stored value the same way:
//   - set.ini is opened afresh for every read (other windows write it);
//   - a stored option is compared with one option's text and every other
//     text, an empty one included, counts as the other option;
//   - a number that does not convert falls back to its default.
// The text readers take the stored text so a caller that already holds the
// row (ReadSettingsRow) can use them; the ...Of(conn) forms read the row.
#include <QString>
#include <optional>

class TADOConnection;
class SettingsRow;

namespace settings {

// ---- set.ini beside the program ------------------------------------------
QString IniPath();
bool IniExists();
// One key with an empty default (the file missing: empty).
QString IniText(const QString &section, const QString &key);
// Writes one key at once; false when the file cannot be written.
bool WriteIniText(const QString &section, const QString &key, const QString &value);

QString ReceiptPrinter();          // [szqt] xpjmc, empty: no receipt printer
int ReceiptCopies();               // [szqt] xpjfs, 1 when empty or not a number
bool ReceiptPortParallel();        // [szqt] xpjdk == "并口"
bool ReceiptCutter();              // [szqt] xpjqd == "带切刀"
bool DrawerPresent();              // [szqt] qx: only "无钱箱" switches it off
QString PoleDisplayPort();         // [szqt] gxpms, "无顾显屏" when empty
bool PoleClearsToZero();           // [szqt] gxpqp: anything but "清屏暗屏"
QString LabelPrinter();            // [szqt] bqjmc ("不打印" = labels off)
bool LabelsOff();                  // [szqt] bqjmc == "不打印" or empty
int KitchenPrintMode();            // [szqt] cdjms "1", "2", else 3
QString TouchKeyboardChoice();     // [szqt] pmjp: "总是", "从不", else by the keyboards attached
bool SecondScreenOn();             // [fp] show == "yes"
int SecondScreenMonitor();         // [fp] pi, 1 when empty or not a number
QString SecondScreenPlay();        // [fp] PicMov, "图片和视频轮换播放" when empty
int SecondScreenSeconds();         // [fp] pictime, 10 when empty or not a number
bool NoReceiptAtCheckout();        // [jz] dyxp, true when not zero
bool NoDrawerAtCheckout();         // [jz] dkqx
QString ScreenStyle();             // [cs] csfg, "蓝白风格" written back when empty
QString DatabaseChoice();          // [sjk] SQLbb as stored
bool UsesLocalDatabase();          // [sjk] SQLbb empty or "使用本地数据库"
bool RemindBirthdays();            // [tx] srtx == "yes"
QString ReminderDaysText();        // [tx] srday, "30" when empty (the pages)
std::optional<int> ReminderDays(); // [tx] srday as a number; none: no reminder

// The number rules, for callers holding the text.
int CopiesOf(const QString &xpjfs);
int MonitorOf(const QString &pi);
int SecondsOf(const QString &pictime);
int KitchenModeOf(const QString &cdjms);
std::optional<int> DaysOf(const QString &srday);

// ---- setall row '1' --------------------------------------------------------
// The sync mode of sjtbbf: 1 "数据同步备份到互联网", 2 "只同步营业数据到互联网",
// 3 "只同步用户设置到互联网", otherwise 0.
unsigned SyncModeOf(const QString &sjtbbf);
// Settings saves queue "setall" and "copyright" in modes 1 and 3.
bool SettingsSynced(unsigned syncMode);

bool AddsUpQuantity(const QString &xdsldj);           // "叠加数量"
bool DiscountFirstInCombos(const QString &tcdp2fa);   // "折扣优先"
bool MemberPriceTakesNoDiscount(const QString &hyjzk);  // "会员价不参与其他折扣"
bool PictureTiles(const QString &zcpxs);              // "有图片版"
bool FuzzyKeypadSearch(const QString &t9cx);          // "模糊查询"
bool SplitKitchenTickets(const QString &htdyms);      // "分单打印"
bool ReverseCheckoutBarred(const QString &fjz);       // "不可反结账"
bool Supermarket(const QString &yyms);                // "超市模式"
bool TableService(const QString &zcms);               // "中餐模式"
bool MembersOnInternet(const QString &hyksjk);        // "使用互联网数据库"
bool LastDiscountWins(const QString &zkfacz);         // "按最后一次折扣操作方案"
bool HandPriceTakesNoDiscount(const QString &zkfagdj);  // "修改单价后不参与其他折扣"
// zkfayx: "会员折扣优先" 1, "收银折扣优先" 2, otherwise 0 (the lower rate).
int DiscountPriority(const QString &zkfayx);
bool MemberPriceTakesNoMemberDiscount(const QString &zkfahyjz);  // "会员价后不再使用会员折扣"
bool SetMealsTakeNoDiscount(const QString &zktc);     // "套餐不参与折扣"
bool DiscountedLinesOutOfReduction(const QString &zkmj);  // "折扣商品不参与满减"
bool OneLineReceipt(const QString &xpmcms);           // "一行显示"
bool NoTableSlip(const QString &zcyzd);               // "不打印压桌单"
bool SimpleKitchenPrinting(const QString &htdy);      // "后台简易打印"
bool NotesAfterBlanks(const QString &xpzfq);          // "小票做法备注前加空格"
bool NotesOnOneLine(const QString &xpzfh);            // "小票做法备注一行显示"
bool HideSoldOut(const QString &zcpgqxs);             // "菜单隐藏已沽清的商品"
bool TagNumberMode(const QString &thms);              // "台/牌号模式"
int TableNumberDigits(const QString &thmss);          // '2' gives 2, otherwise 3
// Rounding rule and unit as their option texts; empty counts as "不抹零" / "分".
QString RoundingRule(const QString &mlgz);
QString RoundingUnit(const QString &mljq);
// kbzqyj days; 20 when null or not a number.
int ExpiryWarningDays(const QVariant &kbzqyj);
// dbjs per packed portion; 0.5 when null or not a number.
double TakeawaySurcharge(const QVariant &dbjs);
// Bit columns (wpaywx, wpayzfb false; kcts true when null).
bool BitOf(const QVariant &v, bool whenNull);

// ---- copyright row '1' ------------------------------------------------------
struct StoreIdentity {
    QString brandName;  // ppmc, "Quilla收银"
    QString storeId;    // fdid, "900001"
    QString storeName;  // fd, "江南店"
    QString brandId;    // ppid, "qv01"
};
// Each value trimmed; an empty one, and every one when the row is missing,
// takes its default.
StoreIdentity IdentityOf(const QString &ppmc, const QString &fdid, const QString &fd, const QString &ppid);
StoreIdentity ReadIdentity(TADOConnection *conn);

}  // namespace settings
