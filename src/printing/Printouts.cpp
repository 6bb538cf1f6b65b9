/*
 * Builds the till's paper documents (receipt, kitchen tickets and returns, table slip, pre-bill)
 * from the database and the session, and sends them to printers. The Build functions only read
 * data and return documents; the Print functions call them, show the result in the window's text
 * pane, send it and cut the paper if the till has a cutter. Open orders are found by till,
 * business date and state, settled bills by their number. Kitchen printing also records which
 * lines were sent, so its result decides what the next send prints.
 */
#include "printing/Printouts.h"
#include "data/OpenOrderFilter.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include "data/SettingsRow.h"
#include "data/TillSession.h"

#include <QFile>
#include <QTextEdit>

#include "data/DataModules.h"
#include "ui/WindowRegistry.h"
#include "platform/System.h"
#include "platform/ado/Ado.h"
#include "platform/printing/EscPos.h"
#include "printing/KitchenSend.h"
#include "printing/PrintLayout.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"

using printing::PrintDoc;
using printing::PrintStatus;

REGISTER_WINDOW(Tprn)

namespace {

// The heading is 27 GBK bytes wide like the item lines: 数量 ends at byte 19, where the 14-byte name
// and 5-byte quantity end, and 总计 ends at 27 with the amount.
const QString kHeading = QStringLiteral("    商品名     数量    总计");
const QString kPacked = QStringLiteral("打包");
const QString kTakeaway = QStringLiteral("外卖");
// These four texts are data, not just wording: the first two are compared with the column qr and
// the next two with zcsc. Changing one changes which order lines the statements find.
const QString kSettled = QStringLiteral("已落单");
const QString kOpen = QStringLiteral("未落单");
const QString kSent = QStringLiteral("已送厨");
const QString kNotSent = QStringLiteral("未送厨");
const QString kChinese = QStringLiteral("中餐模式");
const QString kNoPrint = QStringLiteral("不打印");
const QString kCutter = QStringLiteral("带切刀");

QString Str(const TADOQuery &q, const char *field) { return q.FieldByName(QString::fromLatin1(field)).AsString().trimmed(); }
double Num(const TADOQuery &q, const char *field) { return q.FieldByName(QString::fromLatin1(field)).AsFloat(); }
// A number as text in its shortest form; empty when the value is null.
QString NumText(const TADOQuery &q, const char *field) {
    // Null and zero must stay apart: null gives empty text, zero gives "0".
    const TField f = q.FieldByName(QString::fromLatin1(field));
    return f.IsNull() ? QString() : FloatToStr(f.AsFloat());
}

QString NowText() { return qclock::Now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }

QString SetIniPath() { return sys::ProgramFile(QStringLiteral("set.ini")); }

// Read anew for each document, so a changed setting applies to the next printout without a
// restart.
layout::ReceiptStyle ReadStyle() {
    const SettingsRow row =
        ReadSettingsRow(dm->conn, {QStringLiteral("xpmcms"), QStringLiteral("xpzfq"), QStringLiteral("xpzfh")});
    layout::ReceiptStyle s;
    s.itemLayout = row.Text(QStringLiteral("xpmcms"));
    s.notePrefix = row.Text(QStringLiteral("xpzfq"));
    s.noteArrange = row.Text(QStringLiteral("xpzfh"));
    return s;
}

struct Shop {
    QString name, address, phone;
};

// Without a shop row the three texts stay empty and the printout still goes out, with blank name,
// address and phone.
Shop ReadShop() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select pdm,pdz,pdh from copyright where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    Shop s;
    if (!q.IsEmpty()) {
        s.name = Str(q, "pdm");
        s.address = Str(q, "pdz");
        s.phone = Str(q, "pdh");
    }
    return s;
}

QString ShopNameLine(const QString &name) { return QString(layout::ShopNameIndent(name), QLatin1Char(' ')) + name; }

// Notes of the order lines by line number, in one read: of a bill (dh
// given) or of this till's open order.
QHash<QString, QVector<layout::NoteRow>> ReadNotes(const QString &dh) {
    TADOQuery q(dm->conn);
    if (!dh.isEmpty()) {
        q.SetSQL(QStringLiteral("select sx,zf,zfsl,zfje from cpzfsm where dh=:dh and qr=:qr order by sx,zfsx"));
        q.Param(QStringLiteral("dh"), dh);
        q.Param(QStringLiteral("qr"), kSettled);
    } else {
        // The filter text and openorder::Bind belong together: the text brings placeholders that
        // Bind fills, so the statement has to be set before Bind is called.
        q.SetSQL(QStringLiteral("select sx,zf,zfsl,zfje from cpzfsm where %1 order by sx,zfsx").arg(QLatin1String(openorder::kFilter)));
        openorder::Bind(q);
    }
    q.Open();
    QHash<QString, QVector<layout::NoteRow>> notes;
    // Rows arrive sorted by line and then by zfsx, so each line's notes keep their order. The key
    // is the trimmed line number, and lookups have to trim it the same way.
    for (q.First(); !q.Eof(); q.Next()) notes[Str(q, "sx")].append({Str(q, "zf"), Num(q, "zfsl"), Num(q, "zfje")});
    return notes;
}

// Items with their notes, the packing surcharge line. `dh` empty = open order.
void AddItems(PrintDoc &doc, const QString &dh, bool takeaway, const layout::ReceiptStyle &style) {
    // Two queries cover the same order: one for the lines and one that sums the packing surcharge.
    // Both switch together between a bill and the open order.
    TADOQuery q(dm->conn);
    TADOQuery pack(dm->conn);
    if (!dh.isEmpty()) {
        // a line refunded to nothing is no longer part of the bill
        q.SetSQL(QStringLiteral("select mc,sl,jg,sx,taocanmx,sm,xsfs from cp where dh=:dh and qr=:qr and coalesce(sl,0)<>0 order by sx"));
        q.Param(QStringLiteral("dh"), dh);
        q.Param(QStringLiteral("qr"), kSettled);
        pack.SetSQL(QStringLiteral("select sum(fs) as fs,sum(dbjs) as dbjs from cp where dh=:dh and qr=:qr and dbjs<>0"));
        pack.Param(QStringLiteral("dh"), dh);
        pack.Param(QStringLiteral("qr"), kSettled);
    } else {
        q.SetSQL(QStringLiteral("select mc,sl,jg,sx,xsfs from cp where %1 order by sx").arg(QLatin1String(openorder::kFilter)));
        pack.SetSQL(QStringLiteral("select sum(fs) as fs,sum(dbjs) as dbjs from cp where dbjs<>0 and %1")
                        .arg(QLatin1String(openorder::kFilter)));
        openorder::Bind(q);
        openorder::Bind(pack);
    }
    q.Open();
    const QHash<QString, QVector<layout::NoteRow>> notes = ReadNotes(dh);
    doc.Size(10);
    for (q.First(); !q.Eof(); q.Next()) {
        QString name = Str(q, "mc");
        // On a takeaway bill packing goes without saying, so the mark appears only when a single
        // line of another sale is packed.
        if (Str(q, "xsfs") == kPacked && !takeaway) name += QStringLiteral("(") + kPacked + QStringLiteral(")");
        const double qty = Num(q, "sl");
        for (const QString &l : layout::ItemLines(name, FloatToStr(qty), Money2(Num(q, "jg")), style.OneLine())) doc.Add(l, 10);
        for (const QString &l : layout::NoteLines(notes.value(Str(q, "sx")), qty, style, Session().ShopMode)) doc.Add(l, 10);
    }
    pack.Open();
    // A sum over no rows is NULL, which NumText turns into empty text, so an order without packing
    // surcharge gets no such line. Otherwise the columns add up to 14 + 5 + 8 = 27 bytes like an
    // item.
    const QString portions = NumText(pack, "fs");
    if (!portions.isEmpty() && portions != QLatin1String("0")) {
        doc.Add(gbk::PadRight(QStringLiteral("打包加收"), 14) + gbk::PadLeft(portions, 5) + gbk::PadLeft(Money2(Num(pack, "dbjs")), 8), 10);
    }
}

}  // namespace

// The text pane shows the last document that was passed to Show. The cutter setting is read here,
// before any print function of the window can ask for it.
Tprn::Tprn(QWidget *parent) : TForm(parent, QStringLiteral("prn")) {
    setWindowTitle(QStringLiteral("打印"));
    printoutBuffer = new QTextEdit(this);
    printoutBuffer->setObjectName(QStringLiteral("printoutBuffer"));
    printoutBuffer->setReadOnly(true);
    printoutBuffer->setLineWrapMode(QTextEdit::NoWrap);
    ReadCutterMode();
}

// A missing file, a missing key and a blank value all end as 不带切刀, so paper is cut only when the
// setting says so.
void Tprn::ReadCutterMode() {
    QString v;
    if (QFile::exists(SetIniPath())) v = TIniFile(SetIniPath()).ReadString(QStringLiteral("szqt"), QStringLiteral("xpjqd")).trimmed();
    CutterMode = v.isEmpty() ? QStringLiteral("不带切刀") : v;
}

void Tprn::Show(const PrintDoc &doc) { printing::ShowDocument(doc, printoutBuffer); }

// ---------------------------------------------------------------- frame

namespace printwords {

// The settings page has a different place in 超市模式, so the messages below take the path from here
// and send the user to a page that exists in the current mode.
QString ReceiptPrinterPlace() {
    if (Session().ShopMode == QStringLiteral("超市模式")) return QStringLiteral("超市后台 › 系统参数 › 打印设置");
    return QStringLiteral("设置中心 › 设备设置 › 收银桌面周边设备设置");
}

QString NoReceiptPrinter() {
    return QStringLiteral("这台收银机还没有设置小票打印机。接好打印机后，请在 ") + ReceiptPrinterPlace() +
           QStringLiteral(" 选择小票打印机。");
}

QString NoDrawerPrinter() {
    return QStringLiteral("钱箱由小票打印机打开，这台收银机还没有设置小票打印机。没有钱箱的，请在 ") +
           ReceiptPrinterPlace() + QStringLiteral(" 把“有无钱箱”设为“无钱箱”。");
}

QString NoKitchenPrinter() {
    return QStringLiteral(
        "这台电脑上没有安装打印机，出品单没有打印。出品打印机在 后台打印设置 里按分类选择，"
        "不要出品单的分类选“不打印”。");
}

// Joins the finished action and the list of failures into one message, one failure per line.
QString DoneButNot(const QString &done, const QStringList &failures) {
    return done + QStringLiteral("，但以下操作没有完成：\r\n") + failures.join(QStringLiteral("\r\n"));
}

}  // namespace printwords

namespace {
// A job for the receipt printer that found no printer at all says where to set one.
PrintStatus SaidFor(PrintStatus st, const QString &noPrinterText) {
    // Only the case of no printer at all gets the new text; a refusal or a timeout keeps the more
    // exact error of the printing layer.
    if (st.noPrinter) st.error = noPrinterText;
    return st;
}
}  // namespace

// Shows, prints, then cuts. Nothing is cut after a failed print, and when the print succeeds the
// result of the cut is returned.
PrintStatus Tprn::PrintOnReceiptPrinter(const QString &printer, const PrintDoc &doc) {
    Show(doc);
    // The port setting belongs to the configured receipt printer. For another printer it stays
    // empty, so that printer's job is not sent to the receipt printer's port.
    const QString port = printer.trimmed() == Session().ReceiptPrinter.trimmed() ? Session().ReceiptPort : QString();
    const PrintStatus st = printing::PrintDocument(printer, doc, port);
    if (!st) return SaidFor(st, printwords::NoReceiptPrinter());
    return AfterPrintCut();
}

// A till without a cutter reports success, so callers need not check the setting first.
PrintStatus Tprn::AfterPrintCut() {
    if (CutterMode != kCutter) return PrintStatus::Ok();
    return CutReceiptPrinter();
}

// ---------------------------------------------------------------- receipt

PrintDoc Tprn::BuildReceipt(const QString &dh, const SaleInfo &sale) {
    // An empty document means there is nothing to print, either because the number is blank or
    // because no such bill exists; PrintReceipt turns the latter into an error.
    PrintDoc doc;
    if (dh.trimmed().isEmpty()) return doc;
    const layout::ReceiptStyle style = ReadStyle();

    TADOQuery bill(dm->conn);
    bill.SetSQL(QStringLiteral("select zfs1,zfs2,zsl,ssje,sdje,zsje,zke,xsfs,wmdz,wmdh,wmlxr,wmfk,wmyfk,wmyq,wmbz,zfm1,zfm2,jzsj,hyk,th,scbh,yxmjje "
                               "from yy where dh=:dh"));
    bill.Param(QStringLiteral("dh"), dh.trimmed());
    bill.Open();
    if (bill.IsEmpty()) return doc;
    const bool takeaway = Str(bill, "xsfs") == kTakeaway;
    const QString th = Str(bill, "th");

    if (takeaway) doc.Add(QStringLiteral("    外卖单"), 18);
    // The large call number is for guests who wait to be called. A bill with a table number does
    // not need it, because the food is brought to the table.
    if ((Session().ServiceMode == QStringLiteral("快餐模式") || Session().OrderFlow == QStringLiteral("即点即结账")) && th.isEmpty()) {
        doc.Add(QStringLiteral("    ") + Str(bill, "scbh"), 22, true);
        doc.Add(QStringLiteral("      (请留意听叫号)"), 10, false);
    }
    const Shop shop = ReadShop();
    doc.Add(ShopNameLine(shop.name), 18, false);
    if (!th.isEmpty()) {
        doc.Add((Session().ServiceMode == kChinese ? QStringLiteral("台号：") : QStringLiteral("台/牌号：")) + th, 10, true);
    }
    doc.Add(QStringLiteral("时间：") + Str(bill, "jzsj"), 10, false);
    doc.Add(QStringLiteral("单号：") + dh);
    doc.Add(QStringLiteral("收银员：") + Session().UserName);
    const QString card = Str(bill, "hyk");
    if (!card.isEmpty()) {
        doc.Add(QStringLiteral("会员卡：") + card);
        // The balances come from the member's record of this very bill, so a reprint shows the
        // amounts of that sale and not today's balance. Without a record just the card number is
        // printed.
        TADOQuery m(dm->conn);
        m.SetSQL(QStringLiteral("select czkqe,czkxf,czkye,name,cw from hykjl where dh=:dh"));
        m.Param(QStringLiteral("dh"), dh.trimmed());
        m.Open();
        if (!m.IsEmpty()) {
            m.First();
            doc.Add(QStringLiteral("会员：") + m[QStringLiteral("name")].AsString() + m[QStringLiteral("cw")].AsString() + QStringLiteral("您好！"));
            doc.Add(QStringLiteral("您的会员卡："));
            doc.Add(QStringLiteral("消费前余额：") + NumText(m, "czkqe") + QStringLiteral("元"));
            doc.Add(QStringLiteral("本次消费：") + NumText(m, "czkxf") + QStringLiteral("元"));
            doc.Add(QStringLiteral("当前余额：") + NumText(m, "czkye") + QStringLiteral("元"));
        }
    }
    doc.Add(kHeading);
    doc.Separator();
    AddItems(doc, dh.trimmed(), takeaway, style);

    doc.Separator();
    doc.Add(layout::LabelValue(QStringLiteral("总数量："), 16, NumText(bill, "zsl") + QStringLiteral("份"), 11));
    // The discount and reduction lines are left out when their amount is zero, so an ordinary
    // receipt goes straight from the quantity to the total.
    if (!fen::IsZero(Num(bill, "zke"))) doc.Add(layout::LabelValue(QStringLiteral("总折让："), 16, Money2(Num(bill, "zke")) + QStringLiteral("元"), 11));
    const double reduction = Num(bill, "yxmjje");
    if (!fen::IsZero(reduction)) doc.Add(layout::LabelValue(QStringLiteral("满减优惠："), 16, Money2(reduction) + QStringLiteral("元"), 11));
    // The total is printed at size 12 in bold, where fewer columns fit, so its widths add up to 9
    // + 12 = 21 instead of 27. The next line sets size and weight back for what follows.
    doc.Add(layout::LabelValue(QStringLiteral("总金额:"), 9, Money2(Num(bill, "ssje")) + QStringLiteral("元"), 12), 12, true);
    doc.Size(10).Bold(false).Separator();

    const QString zfs1 = Str(bill, "zfs1"), zfs2 = Str(bill, "zfs2");
    const QString zfm1 = NumText(bill, "zfm1"), zfm2 = NumText(bill, "zfm2");
    const QString due = NumText(bill, "ssje");
    QString paid;
    // With one payment method the whole amount due is shown beside it, such as 现金58元. With two, a
    // method whose amount is 0 is dropped; 现金 30 and 微信 28 give 现金30元及微信28元. The amounts are
    // compared as text, so a NULL amount does not count as 0.
    if (zfs1.isEmpty() || zfs2.isEmpty()) paid = zfs1 + due + QStringLiteral("元");
    else if (zfm1 == QLatin1String("0")) paid = zfs2 + zfm2 + QStringLiteral("元");
    else if (zfm2 == QLatin1String("0")) paid = zfs1 + zfm1 + QStringLiteral("元");
    else paid = zfs1 + zfm1 + QStringLiteral("元及") + zfs2 + zfm2 + QStringLiteral("元");
    doc.Add(QStringLiteral("已付：") + paid, 10);
    // The first half is padded to 15 bytes so that 找零 starts in the same column whatever the
    // amount received.
    doc.Add(gbk::PadRight(QStringLiteral("实收：") + Money2(Num(bill, "sdje")), 15) + QStringLiteral("找零：") + Money2(Num(bill, "zsje")));
    // After refunds the amount paid is what the bill still holds: the goods
    // refunded make up the rest of what was received less the change.
    {
        TADOQuery r(dm->conn);
        r.SetSQL(QStringLiteral("select coalesce(sum(tce),0) as tce from tczd where dh=:dh"));
        r.Param(QStringLiteral("dh"), dh.trimmed());
        r.Open();
        const double refunded = r.IsEmpty() ? 0 : Num(r, "tce");
        // The sum over all refunds of the bill is 0 when there are none, and the line is then left
        // out.
        if (!fen::IsZero(refunded)) doc.Add(QStringLiteral("已退单：") + Money2(refunded) + QStringLiteral("元"));
    }
    doc.Add(QStringLiteral("地址：") + shop.address);
    doc.Add(QStringLiteral("电话：") + shop.phone);
    doc.Add(QStringLiteral("   欢迎光临！谢谢惠顾！"));

    if (takeaway) {
        doc.Separator();
        // The bill keeps what the takeaway window held at checkout, so a
        // reprint matches the first receipt; older bills have only `sale`.
        auto kept = [&](const char *column, const QString &given) {
            const QString v = Str(bill, column);
            return v.isEmpty() ? given.trimmed() : v;
        };
        const QString prepaid = kept("wmyfk", sale.prepaidState);
        const QString usual = kept("wmyq", sale.usualNote), note = kept("wmbz", sale.orderNote);
        // The driver has to collect the amount due only when the state is exactly 上门收款; any other
        // value, including an empty one, prints the order as prepaid.
        if (prepaid == QStringLiteral("上门收款")) doc.Add(QStringLiteral("上门收款") + due + QStringLiteral("元！"), 18);
        else doc.Add(QStringLiteral("顾客已预付款！"), 18);
        const QString address = Str(bill, "wmdz");
        if (!address.isEmpty()) {
            doc.Add(QStringLiteral("外卖请送到："), 10);
            doc.Size(18);
            doc.Add(address);
            doc.Add(QStringLiteral("P:") + Str(bill, "wmdh"));
            const QString contact = Str(bill, "wmlxr");
            if (!contact.isEmpty()) doc.Add(contact);
            if (!usual.isEmpty()) doc.Add(QStringLiteral("要求：") + usual);
            if (!note.isEmpty()) doc.Add(QStringLiteral("备注：") + note);
        } else {
            // Without a stored address the receipt leaves blanks to be filled in by hand.
            doc.Size(18);
            doc.Add(QStringLiteral("外卖请送到："));
            doc.Add(QStringLiteral("地址：________"));
            doc.Add(QStringLiteral("______________"));
            doc.Add(QStringLiteral("电话：________"));
        }
    }
    return doc;
}

// The document is built once and sent for each copy, so the copies are identical. The first copy
// that fails ends the loop, and those already printed stay out.
PrintStatus Tprn::PrintReceipt(const QString &printer, const QString &dh, const SaleInfo &sale, int copies) {
    if (dh.trimmed().isEmpty() || copies <= 0) return PrintStatus::Ok();
    const PrintDoc doc = BuildReceipt(dh, sale);
    // An empty document at this point means the bill was not found, since a blank number has
    // already returned above.
    if (doc.IsEmpty()) return PrintStatus::Fail(QStringLiteral("找不到账单") + dh.trimmed());
    for (int i = 0; i < copies; ++i) {
        const PrintStatus st = PrintOnReceiptPrinter(printer, doc);
        if (!st) return st;
    }
    return PrintStatus::Ok();
}

// ---------------------------------------------------------------- kitchen

namespace {

// Carries the choices of one kitchen print through the helpers below. With openOrder set, dh holds
// the code word and not a bill number, and nothing may search by it.
struct KitchenRun {
    bool isReturn = false;
    bool openOrder = false;  // "zcdy" / "zctd": this till's open lines
    QString dh;              // the bill number otherwise
    QStringList lineNos;
    QString th, scbh;        // of the bill
    QSet<QString> repeats;   // cp.id of lines whose last ticket may be on paper
    bool reprint = false;    // a return printed again: every line may be on paper
};

// One order line on a kitchen ticket.
struct KitchenItem {
    // The id marks reprints across program runs, while sx is the line number within the order and
    // is what the sent state and returns go by.
    QString id, sx, mc, sl, dw, sm, xsfs;
    bool repeat = false;
};

KitchenItem ReadKitchenItem(const TADOQuery &q, const KitchenRun &r) {
    KitchenItem i{Str(q, "id"), Str(q, "sx"), Str(q, "mc"),  FloatToStr(Num(q, "sl")),
                  Str(q, "dw"), Str(q, "sm"), Str(q, "xsfs")};
    // A return takes the mark from its caller for the whole run; a normal ticket looks each line
    // up among those that may be on paper.
    i.repeat = r.isReturn ? r.reprint : r.repeats.contains(i.id);
    return i;
}

// `reprint`: every line of the ticket may already be on paper.
PrintDoc KitchenHead(const KitchenRun &r, bool split, bool reprint) {
    // Builds the part above the dishes. A split ticket has no 出品单 title, but a return is titled in
    // both arrangements, so the kitchen cannot take it for an order.
    PrintDoc d;
    if (reprint) d.Add(QStringLiteral("    ") + kitchen::kReprintMark, 18);
    if (r.isReturn) {
        d.Add(QStringLiteral("    退餐单"), 18);
        d.Add(QStringLiteral("餐桌：") + (r.openOrder ? Session().CurrentTable.trimmed() : r.th), 18);
    } else {
        if (!split) d.Add(QStringLiteral("    出品单"), 18);
        const QString label = Session().ServiceMode == kChinese && Session().OrderFlow.isEmpty() ? QStringLiteral("台号：") : QStringLiteral("台/牌号：");
        // An open order has no bill row yet, so its table comes from the session. A bill uses its
        // table number, and one without a table is known by its call number.
        if (r.openOrder) d.Add(label + Session().CurrentTable.trimmed(), 18);
        else if (!r.th.isEmpty()) d.Add(label + r.th, 18);
        else d.Add(QStringLiteral("送餐号：") + r.scbh, 18);
    }
    if (!r.openOrder) d.Add(QStringLiteral("单号：") + r.dh, 10);
    d.Add(QStringLiteral("时间：") + NowText(), 10);
    d.Separator();
    return d;
}

// The order lines of the run, of one category when `category` is given.
void QueryKitchenLines(TADOQuery &q, const KitchenRun &r, const QString *category) {
    // A bill's lines are found by its number and only then checked for this
    // till and date (the statistics do not know today's lines yet; by the
    // date the server would read all of them).
    QString sql = QStringLiteral("select id,mc,sl,dw,bm,sm,xsfs,sx from ") +
                  (r.openOrder ? QStringLiteral("cp") : QStringLiteral("(select * from cp where dh=:dh offset 0) cp")) +
                  QStringLiteral(" where ");
    if (category) sql += QStringLiteral("bm=:bm and ");
    if (r.openOrder) sql += QLatin1String(openorder::kFilter) + QStringLiteral(" and zcsc=:zcsc");
    else sql += QStringLiteral("qr=:qr and pcname=:pcname and rqs=:rqs");
    // Just lines the kitchen has received can be taken back, so a return asks for 已送厨. For a
    // settled bill this holds only in 中餐模式; elsewhere the sent state is not looked at.
    const bool sentOnly = r.isReturn && (r.openOrder || Session().ServiceMode == kChinese);
    if (!r.openOrder && sentOnly) sql += QStringLiteral(" and zcsc=:zcsc");
    if (r.isReturn) sql += QStringLiteral(" and sx in (:sx)");
    sql += QStringLiteral(" order by sx ASC");
    q.SetSQL(sql);
    if (category) q.Param(QStringLiteral("bm"), *category);
    if (!r.openOrder) q.Param(QStringLiteral("dh"), r.dh);
    // These three parameters serve both forms of the statement, because the open-order filter uses
    // the same names. The state is what separates an open order from a settled bill.
    q.Param(QStringLiteral("qr"), r.openOrder ? kOpen : kSettled);
    q.Param(QStringLiteral("pcname"), Session().TillName);
    q.Param(QStringLiteral("rqs"), Session().BusinessDate);
    // The binding has to follow the two places above that add zcsc. A normal ticket of the open
    // order asks for unsent lines, a return for sent ones.
    if (r.openOrder || sentOnly) q.Param(QStringLiteral("zcsc"), r.isReturn ? kSent : kNotSent);
    if (r.isReturn) q.Param(QStringLiteral("sx"), r.lineNos);
    q.Open();
}

// `markRepeat`: a line that may already be on paper says so under it (on a
// ticket that also holds lines printed for the first time).
void AddKitchenItem(PrintDoc &d, const KitchenItem &i, bool isReturn, bool markRepeat) {
    QString name = i.mc;
    // The sale kind is shown when it differs from eating in, so a packed dish reads 炒饭(打包). A
    // return leaves it out.
    if (!isReturn && !i.xsfs.isEmpty() && i.xsfs != QStringLiteral("堂食"))
        name += QStringLiteral("(") + i.xsfs + QStringLiteral(")");
    // Quantity and unit form one text: 2 and 份 go into the quantity column as "2份".
    for (const QString &l : layout::KitchenItemLines(name, i.sl + i.dw)) d.Add(l, 16);
    if (!i.sm.isEmpty()) d.Add(QStringLiteral("做法:") + i.sm, 14);
    if (markRepeat && i.repeat) d.Add(kitchen::kReprintMark, 14);
}

// A printer that gets no ticket: "不打印", or the label printer.
bool NoTicket(const QString &printer) {
    // A blank printer name does get a ticket. The check for it keeps a till without a label
    // printer, whose setting is blank as well, from dropping those tickets.
    return printer == kNoPrint || (!printer.isEmpty() && printer == Session().LabelPrinter.trimmed());
}

// Makes the tickets in one of two ways, set by htdyms: 分单打印 gives every order line its own ticket,
// anything else gives one ticket per printer. The run is passed by value because the bill's table
// and call number are filled in here.
QVector<KitchenTicket> BuildKitchen(KitchenRun r) {
    QVector<KitchenTicket> out;
    if (!r.openOrder) {
        TADOQuery y(dm->conn);
        // By the bill's number alone, its date checked here: with the date in
        // the statement the server, whose statistics do not know today's
        // bills yet, would read all of them by the date.
        y.SetSQL(QStringLiteral("select th,scbh,rqs from yy where dh=:dh"));
        y.Param(QStringLiteral("dh"), r.dh);
        y.Open();
        // A bill of another business date leaves both fields empty, and its lines are not found
        // either, since their query checks the date too.
        if (!y.IsEmpty() && Str(y, "rqs") == Session().BusinessDate.trimmed()) {
            r.th = Str(y, "th");
            r.scbh = Str(y, "scbh");
        }
    }
    const bool split =
        ReadSettingsRow(dm->conn, {QStringLiteral("htdyms")}).Text(QStringLiteral("htdyms")) == QStringLiteral("分单打印");

    TADOQuery lines(dm->conn);
    TADOQuery cat(dm->conn);
    if (split) {
        QueryKitchenLines(lines, r, nullptr);
        // The printer of every category, read once (the first row of a name counts).
        struct CategoryPrinter {
            QString printer;
            bool cut = false;
        };
        QHash<QString, CategoryPrinter> printerOf;
        cat.SetSQL(QStringLiteral("select bm,printer,printerqd from bm"));
        cat.Open();
        for (cat.First(); !cat.Eof(); cat.Next()) {
            const QString bm = cat.FieldByName(QStringLiteral("bm")).AsString();
            // A later row with the same category name does not replace the first, so the printer
            // does not depend on how many duplicates there are.
            if (!printerOf.contains(bm)) printerOf.insert(bm, {Str(cat, "printer"), Str(cat, "printerqd") == kCutter});
        }
        for (lines.First(); !lines.Eof(); lines.Next()) {
            const auto found = printerOf.constFind(Str(lines, "bm"));
            // A line whose category is not in the table gets an empty printer name, not a skip, so
            // the dish still reaches the kitchen on a ticket.
            const QString printer = found == printerOf.constEnd() ? QString() : found->printer;
            if (NoTicket(printer)) continue;
            const KitchenItem item = ReadKitchenItem(lines, r);
            KitchenTicket t;
            t.printer = printer;
            t.cut = found != printerOf.constEnd() && found->cut;
            // With a single line on the ticket the head already says whether it is a reprint, so
            // the item below is added without a mark of its own.
            t.doc = KitchenHead(r, true, item.repeat);
            AddKitchenItem(t.doc, item, r.isReturn, false);
            t.doc.Separator();
            // Line numbers and ids are kept side by side: PrintTickets reports failed line numbers
            // back for the sent state and uses the ids for the reprint marks.
            t.lines << item.sx;
            t.ids << item.id;
            out.append(t);
        }
        return out;
    }

    TADOQuery printers(dm->conn);
    // NULL and blank printer names are one group: the first installed printer.
    printers.SetSQL(QStringLiteral("select coalesce(trim(printer),'') as printer from bm where bm<>:all "
                                   "group by coalesce(trim(printer),'') order by 1 ASC"));
    printers.Param(QStringLiteral("all"), QStringLiteral("全部"));
    printers.Open();
    for (printers.First(); !printers.Eof(); printers.Next()) {
        const QString printer = Str(printers, "printer");
        if (NoTicket(printer)) continue;
        KitchenTicket t;
        t.printer = printer;
        cat.SetSQL(QStringLiteral("select bm,printerqd from bm where coalesce(trim(printer),'')=:printer and bm<>:all order by bh"));
        cat.Param(QStringLiteral("printer"), printer);
        cat.Param(QStringLiteral("all"), QStringLiteral("全部"));
        cat.Open();
        // One ticket is cut once, so the setting of the printer's first category, in the order of
        // bh, decides for all of them.
        t.cut = !cat.IsEmpty() && Str(cat, "printerqd") == kCutter;
        QVector<KitchenItem> items;
        for (cat.First(); !cat.Eof(); cat.Next()) {
            const QString category = Str(cat, "bm");
            // Lines are collected category by category, so the ticket lists them in category order
            // and by line number within a category.
            QueryKitchenLines(lines, r, &category);
            for (lines.First(); !lines.Eof(); lines.Next()) items.append(ReadKitchenItem(lines, r));
        }
        // A ticket of lines that may all be on paper is marked at its head;
        // one that mixes them with new lines marks each of them.
        const bool allRepeat = !items.isEmpty() &&
                               std::all_of(items.cbegin(), items.cend(), [](const KitchenItem &i) { return i.repeat; });
        t.doc = KitchenHead(r, false, allRepeat);
        for (const KitchenItem &i : items) {
            // When the head carries the mark the items do not repeat it. With one old and two new
            // lines the head stays plain and just the old line is marked.
            AddKitchenItem(t.doc, i, r.isReturn, !allRepeat);
            t.lines << i.sx;
            t.ids << i.id;
        }
        t.doc.Separator();
        // A printer with no line of this run still gets its ticket here, with an empty line list;
        // PrintTickets treats the failure of such a ticket as a mere warning.
        out.append(t);
    }
    return out;
}

}  // namespace

// The word zcdy stands for this till's open order, and other text is taken as a bill number. The
// reprint marks are fetched once for the run, so all its tickets go by the same state.
QVector<KitchenTicket> Tprn::BuildKitchenTickets(const QString &what) {
    KitchenRun r;
    r.openOrder = what.trimmed() == QStringLiteral("zcdy");
    r.dh = what.trimmed();
    if (r.dh.isEmpty()) return {};
    r.repeats = kitchen::MayBeOnPaper();
    return BuildKitchen(r);
}

// Here zctd stands for the open order. Blank line numbers are dropped, and if none remain no
// ticket is made, because the statement would otherwise get an empty list.
QVector<KitchenTicket> Tprn::BuildKitchenReturns(const QString &what, const QStringList &lineNos, bool reprint) {
    KitchenRun r;
    r.isReturn = true;
    r.reprint = reprint;
    r.openOrder = what.trimmed() == QStringLiteral("zctd");
    r.dh = what.trimmed();
    for (const QString &sx : lineNos) {
        if (!sx.trimmed().isEmpty()) r.lineNos << sx.trimmed();
    }
    if (r.dh.isEmpty() || r.lineNos.isEmpty()) return {};
    return BuildKitchen(r);
}

PrintStatus Tprn::PrintKitchenTicket(const QString &what) {
    if (what.trimmed().isEmpty()) return PrintStatus::Ok();
    const QVector<KitchenTicket> tickets = BuildKitchenTickets(what);
    // Filled by PrintTickets with the line numbers of tickets that failed; the update below leaves
    // exactly these lines unsent.
    QStringList failed;
    // Only the open order's lines are sent again; a settled bill's are not.
    const PrintStatus st = PrintTickets(tickets, &failed, what.trimmed() == QStringLiteral("zcdy"));
    if (Session().ServiceMode == kChinese) {
        // Lines whose ticket did not print stay unsent, so sending again prints them.
        const bool keepFailed = what.trimmed() == QStringLiteral("zcdy") && !failed.isEmpty();
        try {
            DbSavepoint sp(dm->conn);
            TADOQuery u(dm->conn);
            u.SetSQL(QStringLiteral("update cp set zcsc=:sent where qr=:qr and pcname=:pcname and rqs=:rqs and zcsc=:notsent") +
                     (keepFailed ? QStringLiteral(" and sx not in (:failed)") : QString()));
            u.Param(QStringLiteral("sent"), kSent);
            u.Param(QStringLiteral("qr"), kOpen);
            u.Param(QStringLiteral("pcname"), Session().TillName);
            u.Param(QStringLiteral("rqs"), Session().BusinessDate);
            u.Param(QStringLiteral("notsent"), kNotSent);
            // The parameter exists only when the statement has its placeholder, so both depend on
            // keepFailed.
            if (keepFailed) u.Param(QStringLiteral("failed"), failed);
            u.ExecSQL();
            // Reached only when the update went through. A database error is caught and logged
            // below, so the status returned is that of the printing alone.
            sp.Release();
        } catch (const EDatabaseError &e) {
            // The kitchen state is advisory; the tickets are out.
            qWarning("kitchen: sent state not stored (%s); the tickets are out and the state is advisory", e.what());
        }
    }
    return st;
}

PrintStatus Tprn::PrintKitchenReturn(const QString &what, const QStringList &lineNos, QStringList *failedLines,
                                     bool reprint) {
    if (what.trimmed().isEmpty()) return PrintStatus::Ok();
    // The sent state is not changed here. The caller learns through failedLines which returns did
    // not print and can ask again with reprint set.
    return PrintTickets(BuildKitchenReturns(what, lineNos, reprint), failedLines);
}

// ---------------------------------------------------------------- drawer and cutter

bool Tprn::DrawerDisabled() {
    const QString path = SetIniPath();
    // Without the settings file the drawer counts as present. Otherwise either of two entries
    // switches it off: 无钱箱 under szqt, or dkqx under jz.
    if (!QFile::exists(path)) return false;
    TIniFile ini(path);
    if (ini.ReadString(QStringLiteral("szqt"), QStringLiteral("qx")).trimmed() == QStringLiteral("无钱箱")) return true;
    return ini.ReadBool(QStringLiteral("jz"), QStringLiteral("dkqx"), false);
}

PrintStatus Tprn::OpenDrawer(const QString &printer) {
    // A till without a drawer reports success, so a sale does not end in an error over a drawer it
    // does not have.
    if (DrawerDisabled()) return PrintStatus::Ok();
    const QString port = printer.trimmed() == Session().ReceiptPrinter.trimmed() ? Session().ReceiptPort : QString();
    return SaidFor(printing::SendRaw(printer, escpos::PrinterDrawerKick(), port), printwords::NoDrawerPrinter());
}

PrintStatus Tprn::OpenDrawerLpt() {
    if (DrawerDisabled()) return PrintStatus::Ok();
    return printing::SendRaw(printing::ParallelPort(), escpos::LptDrawerKick());
}

PrintStatus Tprn::CutPaper(const QString &printer) {
    // This function also cuts kitchen tickets. Only for the receipt printer are the port and the
    // hint about its settings used; a kitchen printer keeps its own error.
    const bool receipt = printer.trimmed() == Session().ReceiptPrinter.trimmed();
    const PrintStatus st = printing::SendRaw(printer, escpos::PrinterCut(), receipt ? Session().ReceiptPort : QString());
    return receipt ? SaidFor(st, printwords::NoReceiptPrinter()) : st;
}

PrintStatus Tprn::CutPaperLpt() { return printing::SendRaw(printing::ParallelPort(), escpos::LptCut()); }

// The parallel port is addressed directly with its own byte sequence, so the port setting decides
// which of the two ways is taken; the printer name matters just for the second. CutReceiptPrinter
// chooses in the same way.
PrintStatus Tprn::OpenReceiptDrawer() {
    return Session().ReceiptPort == QString::fromUtf8(printing::kPortParallel) ? OpenDrawerLpt() : OpenDrawer(Session().ReceiptPrinter);
}

PrintStatus Tprn::CutReceiptPrinter() {
    return Session().ReceiptPort == QString::fromUtf8(printing::kPortParallel) ? CutPaperLpt() : CutPaper(Session().ReceiptPrinter);
}

// ---------------------------------------------------------------- table order slip

namespace {

bool TableSlipSwitchedOff() {
    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select zcyzd from setall where id=:id"));
    q.Param(QStringLiteral("id"), QStringLiteral("1"));
    q.Open();
    // The slip is on by default: a missing settings row or any other text leaves it switched on.
    return !q.IsEmpty() && Str(q, "zcyzd") == QStringLiteral("不打印压桌单");
}

}  // namespace

// Mode zd lists the whole open order; any other mode lists the lines not yet sent to the kitchen.
// For that second kind the slip has to be built before the lines are marked as sent, or it comes
// out without dishes.
PrintDoc Tprn::BuildTableSlip(const QString &mode) {
    const bool all = mode == QStringLiteral("zd");
    const layout::ReceiptStyle style = ReadStyle();
    PrintDoc doc;
    doc.Add(QStringLiteral("  餐桌点菜单"), 18);
    doc.Add(ShopNameLine(ReadShop().name), 18);
    const QString table = Session().CurrentTable.trimmed();
    if (!table.isEmpty()) doc.Add(QStringLiteral("餐台：") + table, 18);
    doc.Size(10);
    doc.Add(QStringLiteral("时间：") + NowText());
    doc.Add(QStringLiteral("收银员：") + Session().UserName);
    if (!Session().MemberCardNo.trimmed().isEmpty()) doc.Add(QStringLiteral("会员卡：") + Session().MemberCardNo.trimmed());
    // This heading is 27 bytes wide too, with 已上菜 over the tick boxes that stand in the amount
    // column.
    doc.Add(QStringLiteral("    商品名     数量  已上菜"));
    doc.Separator();

    TADOQuery q(dm->conn);
    q.SetSQL(QStringLiteral("select mc,sl,jg,sx from cp where qr=:qr and pcname=:pcname and rqs=:rqs") +
             (all ? QString() : QStringLiteral(" and zcsc=:zcsc")) + QStringLiteral(" order by sx"));
    q.Param(QStringLiteral("qr"), kOpen);
    q.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
    q.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
    if (!all) q.Param(QStringLiteral("zcsc"), kNotSent);
    q.Open();
    const QHash<QString, QVector<layout::NoteRow>> notesOf = ReadNotes(QString());
    double quantity = 0, subtotal = 0;
    // Passed to ItemLines in place of an amount. Its 6 bytes are padded to the 8 of that column,
    // so the boxes line up under the heading.
    const QString box = QStringLiteral("[    ]");
    for (q.First(); !q.Eof(); q.Next()) {
        const double qty = Num(q, "sl");
        for (const QString &l : layout::ItemLines(Str(q, "mc"), FloatToStr(qty), box, style.OneLine())) doc.Add(l, 10);
        const QVector<layout::NoteRow> notes = notesOf.value(Str(q, "sx"));
        for (const QString &l : layout::NoteLines(notes, qty, style, Session().ShopMode)) doc.Add(l, 10);
        quantity += qty;
        subtotal += Num(q, "jg");
        // The line amount does not include the notes, so their surcharges are added per unit: an
        // amount of 20 for 2 portions with a note of 1.5 gives 20 + 3 = 23.
        for (const layout::NoteRow &n : notes) subtotal += n.zfje * qty;
    }
    doc.Size(10).Separator();
    doc.Add(QStringLiteral("金额小计：") + Money2(subtotal) + QStringLiteral("元"));
    doc.Add(QStringLiteral("下单数量：") + FloatToStr(quantity) + QStringLiteral("份"));
    return doc;
}

PrintStatus Tprn::PrintTableSlip(const QString &printer, const QString &mode) {
    // The switch in the settings stops the slip for newly ordered dishes; a slip of the whole
    // order is printed even then.
    if (mode != QStringLiteral("zd") && TableSlipSwitchedOff()) return PrintStatus::Ok();
    const PrintDoc doc = BuildTableSlip(mode);
    Show(doc);
    const QString port = printer.trimmed() == Session().ReceiptPrinter.trimmed() ? Session().ReceiptPort : QString();
    const PrintStatus st = SaidFor(printing::PrintDocument(printer, doc, port), printwords::NoReceiptPrinter());
    // A failed print returns before the cut, so the paper is not cut for a slip that never came
    // out.
    if (!st || CutterMode != kCutter) return st;
    return Session().ReceiptPort == QString::fromUtf8(printing::kPortParallel) ? CutPaperLpt() : CutPaper(printer.trimmed());
}


// ---------------------------------------------------------------- pre-bill

PrintDoc Tprn::BuildPreBill(const QString &mode, const SaleInfo &sale) {
    // Mode yjd gives the pre-bill, with its title and 操作员. Other modes give the same bill without
    // the title, with 收银员 and the shop's address and phone at the end.
    const bool preBill = mode == QStringLiteral("yjd");
    const layout::ReceiptStyle style = ReadStyle();
    const Shop shop = ReadShop();
    PrintDoc doc;
    if (preBill) doc.Add(QStringLiteral("    预结单"), 18, true);
    doc.Add(ShopNameLine(shop.name), 18, true);
    doc.Size(10).Bold(false);
    if (!Session().CurrentTable.trimmed().isEmpty()) doc.Add(QStringLiteral("台号：") + Session().CurrentTable.trimmed());
    doc.Add(QStringLiteral("时间：") + NowText());
    doc.Add((preBill ? QStringLiteral("操作员：") : QStringLiteral("收银员：")) + Session().UserName);
    if (!Session().MemberCardNo.trimmed().isEmpty()) doc.Add(QStringLiteral("会员卡：") + Session().MemberCardNo.trimmed());
    doc.Add(kHeading);
    doc.Separator();
    // An empty bill number makes AddItems read the open order of this till.
    AddItems(doc, QString(), sale.saleKind.trimmed() == kTakeaway, style);
    doc.Separator();

    TADOQuery t(dm->conn);
    t.SetSQL(QStringLiteral("select sum(sl) as sl,sum(jg) as jg,sum(zke) as zke,sum(js) as js,sum(dbjs) as dbjs "
                            "from cp where qr=:qr and pcname=:pcname and rqs=:rqs"));
    t.Param(QStringLiteral("qr"), kOpen);
    t.Param(QStringLiteral("pcname"), Session().TillName);
    t.Param(QStringLiteral("rqs"), Session().BusinessDate);
    t.Open();
    doc.Add(layout::LabelValue(QStringLiteral("总数量："), 16, NumText(t, "sl") + QStringLiteral("份"), 11));
    if (!fen::IsZero(Num(t, "zke"))) doc.Add(layout::LabelValue(QStringLiteral("总折让："), 16, Money2(Num(t, "zke")) + QStringLiteral("元"), 11));
    if (!fen::IsZero(sale.reduction)) doc.Add(layout::LabelValue(QStringLiteral("满减优惠："), 16, Money2(sale.reduction) + QStringLiteral("元"), 11));
    // The surcharges js and dbjs are not part of the line amounts, and the reduction comes from
    // the caller, not the table. Amounts of 100, surcharges of 6 and 2 and a reduction of 10 give
    // 98.
    const double total = Num(t, "jg") + Num(t, "js") + Num(t, "dbjs") - sale.reduction;
    doc.Add(layout::LabelValue(QStringLiteral("总金额:"), 9, Money2(total) + QStringLiteral("元"), 12), 12, true);
    doc.Size(10).Bold(false).Separator();
    if (!preBill) {
        doc.Add(QStringLiteral("地址：") + shop.address);
        doc.Add(QStringLiteral("电话：") + shop.phone);
        doc.Add(QStringLiteral("   欢迎光临！谢谢惠顾！"));
    }
    return doc;
}

PrintStatus Tprn::PrintPreBill(const QString &mode, const SaleInfo &sale, QTextEdit *pane) {
    const PrintDoc doc = BuildPreBill(mode, sale);
    // The checkout's preview pane shows the bill somewhat enlarged, up to 1.3
    // times, so that a short order still shows its totals without scrolling.
    printing::ShowDocument(doc, pane, printing::PaneScale(pane, 1.3));
    // Every mode refreshes the preview, but only yjd goes on to the printer, so the checkout can
    // call this as often as the order changes.
    if (mode != QStringLiteral("yjd")) return PrintStatus::Ok();
    return PrintOnReceiptPrinter(Session().ReceiptPrinter, doc);
}

// Holds the function that works out the reduction of the open order. It is returned by reference
// so that other code can assign it, and as a local static it exists from the first call on,
// whatever the start-up order.
std::function<double()> &OpenOrderReductionSource() {
    static std::function<double()> source;
    return source;
}

SaleInfo Tprn::OpenOrderSale() {
    SaleInfo s;
    s.saleKind = QStringLiteral("堂食");
    // Calling an empty std::function throws, so the source is tested first, and with none set the
    // reduction is 0.
    s.reduction = OpenOrderReductionSource() ? OpenOrderReductionSource()() : 0;
    return s;
}

// Short form for callers without a checkout window: the sale is taken as eaten in, with the
// current reduction, and there is no preview pane.
PrintStatus Tprn::PrintPreBill(const QString &mode) { return PrintPreBill(mode, OpenOrderSale(), nullptr); }
