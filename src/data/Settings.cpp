#include "data/Settings.h"

#include <QFile>

#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "shared/IniFile.h"

namespace settings {
namespace {
QString S(const char *utf8) { return QString::fromUtf8(utf8); }
// Only the stored side is trimmed, and case counts: " yes " matches "yes", but "YES" does not.
bool Is(const QString &stored, const char *option) { return stored.trimmed() == QString::fromUtf8(option); }
// Whole number of the text, or `fallback` when it does not convert.
int NumberOr(const QString &text, int fallback) {
    // The flag tells a real 0 from a failed conversion, which also returns 0. Empty text, "2.5"
    // and values too big for an int give the fallback, while "0" and "-1" pass through unchecked,
    // so callers must cope with them.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}
}  // namespace

QString IniPath() { return sys::ProgramFile(QStringLiteral("set.ini")); }
bool IniExists() { return QFile::exists(IniPath()); }

QString IniText(const QString &section, const QString &key) {
    // Without the file the result is empty text, which the readers built on this turn into their
    // own defaults.
    if (!IniExists()) return QString();
    return TIniFile(IniPath()).ReadString(section, key, QString());
}

bool WriteIniText(const QString &section, const QString &key, const QString &value) {
    return TIniFile(IniPath()).WriteString(section, key, value);
}

int CopiesOf(const QString &xpjfs) { return NumberOr(xpjfs, 1); }
int MonitorOf(const QString &pi) { return NumberOr(pi, 1); }
int SecondsOf(const QString &pictime) { return NumberOr(pictime, 10); }
// Compares text, not numbers: " 2 " gives 2, but "02" gives 3.
int KitchenModeOf(const QString &cdjms) {
    const QString v = cdjms.trimmed();
    if (v == QLatin1String("1")) return 1;
    if (v == QLatin1String("2")) return 2;
    return 3;
}
// Keeps "no number" apart from zero: "0" yields 0, while empty text yields no value.
std::optional<int> DaysOf(const QString &srday) {
    bool ok = false;
    const int v = srday.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

QString ReceiptPrinter() { return IniText(S("szqt"), S("xpjmc")); }
int ReceiptCopies() { return CopiesOf(IniText(S("szqt"), S("xpjfs"))); }
bool ReceiptPortParallel() { return Is(IniText(S("szqt"), S("xpjdk")), "并口"); }
bool ReceiptCutter() { return Is(IniText(S("szqt"), S("xpjqd")), "带切刀"); }
// The test is negated so that a missing file or key means a drawer is present.
bool DrawerPresent() { return !Is(IniText(S("szqt"), S("qx")), "无钱箱"); }
QString PoleDisplayPort() {
    const QString v = IniText(S("szqt"), S("gxpms")).trimmed();
    return v.isEmpty() ? S("无顾显屏") : v;
}
bool PoleClearsToZero() { return !Is(IniText(S("szqt"), S("gxpqp")), "清屏暗屏"); }
QString LabelPrinter() { return IniText(S("szqt"), S("bqjmc")); }
// A name made only of blanks also counts as off, although LabelPrinter itself returns the stored
// text untrimmed.
bool LabelsOff() {
    const QString v = LabelPrinter().trimmed();
    return v.isEmpty() || v == S("不打印");
}
int KitchenPrintMode() { return KitchenModeOf(IniText(S("szqt"), S("cdjms"))); }
QString TouchKeyboardChoice() { return IniText(S("szqt"), S("pmjp")); }
bool SecondScreenOn() { return Is(IniText(S("fp"), S("show")), "yes"); }
int SecondScreenMonitor() { return MonitorOf(IniText(S("fp"), S("pi"))); }
QString SecondScreenPlay() {
    const QString v = IniText(S("fp"), S("PicMov")).trimmed();
    return v.isEmpty() ? S("图片和视频轮换播放") : v;
}
int SecondScreenSeconds() { return SecondsOf(IniText(S("fp"), S("pictime"))); }
// The existence check comes first, so a missing file gives false without being opened.
bool NoReceiptAtCheckout() { return IniExists() && TIniFile(IniPath()).ReadBool(S("jz"), S("dyxp"), false); }
bool NoDrawerAtCheckout() { return IniExists() && TIniFile(IniPath()).ReadBool(S("jz"), S("dkqx"), false); }
QString ScreenStyle() {
    const QString v = IniText(S("cs"), S("csfg")).trimmed();
    if (!v.isEmpty()) return v;
    // The result of the write is ignored: the caller gets the default style even if it could not
    // be stored, and the next read then tries again.
    WriteIniText(S("cs"), S("csfg"), S("蓝白风格"));
    return S("蓝白风格");
}
QString DatabaseChoice() { return IniText(S("sjk"), S("SQLbb")); }
// A missing set.ini also selects the local database, since its key reads as empty.
bool UsesLocalDatabase() {
    const QString v = DatabaseChoice().trimmed();
    return v.isEmpty() || v == S("使用本地数据库");
}
bool RemindBirthdays() { return Is(IniText(S("tx"), S("srtx")), "yes"); }
// On an empty key this shows "30" while ReminderDays returns no value, so the two must not be
// swapped for each other.
QString ReminderDaysText() {
    const QString v = IniText(S("tx"), S("srday"));
    return v.isEmpty() ? S("30") : v;
}
std::optional<int> ReminderDays() { return DaysOf(IniText(S("tx"), S("srday"))); }

unsigned SyncModeOf(const QString &sjtbbf) {
    const QString v = sjtbbf.trimmed();
    if (v == S("数据同步备份到互联网")) return 1;
    if (v == S("只同步营业数据到互联网")) return 2;
    if (v == S("只同步用户设置到互联网")) return 3;
    return 0;
}
bool SettingsSynced(unsigned syncMode) { return syncMode == 1 || syncMode == 3; }

bool AddsUpQuantity(const QString &v) { return Is(v, "叠加数量"); }
bool DiscountFirstInCombos(const QString &v) { return Is(v, "折扣优先"); }
bool MemberPriceTakesNoDiscount(const QString &v) { return Is(v, "会员价不参与其他折扣"); }
bool PictureTiles(const QString &v) { return Is(v, "有图片版"); }
bool FuzzyKeypadSearch(const QString &v) { return Is(v, "模糊查询"); }
bool SplitKitchenTickets(const QString &v) { return Is(v, "分单打印"); }
bool ReverseCheckoutBarred(const QString &v) { return Is(v, "不可反结账"); }
bool Supermarket(const QString &v) { return Is(v, "超市模式"); }
bool TableService(const QString &v) { return Is(v, "中餐模式"); }
bool MembersOnInternet(const QString &v) { return Is(v, "使用互联网数据库"); }
bool LastDiscountWins(const QString &v) { return Is(v, "按最后一次折扣操作方案"); }
bool HandPriceTakesNoDiscount(const QString &v) { return Is(v, "修改单价后不参与其他折扣"); }
int DiscountPriority(const QString &v) {
    if (Is(v, "会员折扣优先")) return 1;
    if (Is(v, "收银折扣优先")) return 2;
    return 0;
}
bool MemberPriceTakesNoMemberDiscount(const QString &v) { return Is(v, "会员价后不再使用会员折扣"); }
bool SetMealsTakeNoDiscount(const QString &v) { return Is(v, "套餐不参与折扣"); }
bool DiscountedLinesOutOfReduction(const QString &v) { return Is(v, "折扣商品不参与满减"); }
bool OneLineReceipt(const QString &v) { return Is(v, "一行显示"); }
bool NoTableSlip(const QString &v) { return Is(v, "不打印压桌单"); }
bool SimpleKitchenPrinting(const QString &v) { return Is(v, "后台简易打印"); }
bool NotesAfterBlanks(const QString &v) { return Is(v, "小票做法备注前加空格"); }
bool NotesOnOneLine(const QString &v) { return Is(v, "小票做法备注一行显示"); }
bool HideSoldOut(const QString &v) { return Is(v, "菜单隐藏已沽清的商品"); }
bool TagNumberMode(const QString &v) { return Is(v, "台/牌号模式"); }
int TableNumberDigits(const QString &v) { return v.trimmed() == QLatin1String("2") ? 2 : 3; }
QString RoundingRule(const QString &mlgz) {
    const QString v = mlgz.trimmed();
    return v.isEmpty() ? S("不抹零") : v;
}
QString RoundingUnit(const QString &mljq) {
    const QString v = mljq.trimmed();
    return v.isEmpty() ? S("分") : v;
}
int ExpiryWarningDays(const QVariant &v) {
    if (v.isNull()) return 20;
    return NumberOr(v.toString(), 20);
}
// Conversion uses the C locale with a decimal point: "1.5" gives 1.5, but "1,5" does not convert
// and gives 0.5. A stored "0" stays 0.
double TakeawaySurcharge(const QVariant &v) {
    if (v.isNull()) return 0.5;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? d : 0.5;
}
bool BitOf(const QVariant &v, bool whenNull) {
    if (v.isNull()) return whenNull;
    // The words are tested before the number because toInt rejects them. Any nonzero number is
    // true, so "-1" is true; text that is neither, such as "" or "yes", gives whenNull.
    const QString t = v.toString().trimmed().toLower();
    if (t == QLatin1String("true")) return true;
    if (t == QLatin1String("false")) return false;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? n != 0 : whenNull;
}

StoreIdentity IdentityOf(const QString &ppmc, const QString &fdid, const QString &fd, const QString &ppid) {
    // Each field falls back on its own, so one identity can mix stored and default values.
    auto pick = [](const QString &v, const char *def) {
        const QString t = v.trimmed();
        return t.isEmpty() ? QString::fromUtf8(def) : t;
    };
    return {pick(ppmc, "Quilla收银"), pick(fdid, "900001"), pick(fd, "江南店"), pick(ppid, "qv01")};
}

StoreIdentity ReadIdentity(TADOConnection *conn) {
    TADOQuery q(conn);
    q.SetSQL(QStringLiteral("select ppmc,fdid,fd,ppid from copyright where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    // A missing row goes through IdentityOf as four empty texts, which keeps the defaults in one
    // place.
    if (q.IsEmpty()) return IdentityOf({}, {}, {}, {});
    return IdentityOf(q["ppmc"].AsString(), q["fdid"].AsString(), q["fd"].AsString(), q["ppid"].AsString());
}

}  // namespace settings
