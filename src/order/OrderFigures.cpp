/*
 * Prices the open order and puts the result on the till's labels, pole display and second screen;
 * it also fills the member panel, stores cooking notes and folds equal lines. The refresh path
 * starts at PriceOpenOrder and goes through ShowTotal, which takes off the saving found by
 * CalcComboSetDiscount and drives the pole display. MirrorSecondScreen comes after the labels are
 * written, because it copies label text and not order data. Queries on the open order share one
 * filter text, and its parameters have to be filled by openorder::Bind before each run. Several
 * calculations turn a database failure into 0, while note entry and line merging report it in a
 * message box.
 */
#include "order/OrderFigures.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"

#include <QHash>
#include <QLabel>
#include <QRect>
#include <QVector>
#include <algorithm>
#include <optional>

#include "platform/Application.h"
#include "data/DataModules.h"
#include "ui/TForm.h"
#include "data/MemberDb.h"
#include "ui/TForm.h"
#include "ui/WindowRegistry.h"
#include "order/DiscountEngine.h"
#include "order/OpenOrder.h"
#include "order/OrderScreens.h"
#include "platform/Modal.h"
#include "platform/PoleDisplay.h"
#include "platform/System.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "shared/IniFile.h"
#include "shared/NumFmt.h"

using openorder::LocalQuery;

namespace {

// The condition text that limits a query to the open order. It is spliced in through %1 and
// carries parameters, so each statement built with it needs openorder::Bind after SetSQL and
// before it runs.
QString Filter() { return QLatin1String(openorder::kFilter); }

QString ErrorText(const EDatabaseError &e) { return ErrorBoxTextOf(e); }

// The member panel of the supermarket screen; without a card the balance
// label keeps its text.
void WriteSupermarketMember(const QString &card, const QString &member, const QString &balance, bool shown) {
    screen::SetShopLabel("memberCard", card);
    screen::SetShopLabel("memberSummary", member);
    if (shown) screen::SetShopLabel("memberBalance", balance);
    screen::SetShopVisible("memberBar", shown);
}

}  // namespace

// ---------------------------------------------------------------- pole display

bool PoleDisplayOn() { return Session().DisplayPort.trimmed() != QStringLiteral("无顾显屏"); }

// The ini file is opened again on each call, and the zero is written after the clear, which would
// otherwise wipe it.
void PoleClearToIdle() {
    PoleClear();
    TIniFile ini(sys::ProgramFile(QStringLiteral("set.ini")));
    if (ini.ReadString(QStringLiteral("szqt"), QStringLiteral("gxpqp")) == QStringLiteral("清屏显零")) PoleShowZero();
}

void OpenPoleDisplay() {
    if (!PoleDisplayOn()) return;
    // The port has to be initialised before PoleClearToIdle writes to the display.
    com_init(Session().DisplayPort.trimmed().toInt(), 2400);
    PoleClearToIdle();
}

void ClosePoleDisplay() { com_rest(); }

// ---------------------------------------------------------------- figures

int OpenOrderLines() {
    LocalQuery q;
    q.SetSQL(QStringLiteral("select count(*) as n from cp where %1").arg(Filter()));
    openorder::Bind(q);
    q.Open();
    return q["n"].AsInteger();
}

int GetOrderQty() {
    LocalQuery q;
    q.SetSQL(QStringLiteral("select sum(fs) as fs from cp where %1").arg(Filter()));
    openorder::Bind(q);
    q.Open();
    // A sum without "group by" returns one row even when no line matches, with NULL in it. The 0
    // for an empty order therefore comes from reading that NULL as an integer, not from the
    // IsEmpty branch.
    return q.IsEmpty() ? 0 : q["fs"].AsInteger();
}

namespace {

// The payable total of a priced order, shown on the pole display.
double ShowTotal(const OrderPricing &p) {
    // An order that could not be read returns before the display code, so the customer keeps
    // seeing the last amount instead of a false zero.
    if (!p.read) return 0;
    double total = 0;
    try {
        // Without an amount there is nothing to reduce, so the discount engine is not run and the
        // total stays 0.
        if (p.hasAmount) total = p.lineTotal - CalcComboSetDiscount();
    } catch (const EDatabaseError &) {
        return 0;
    }
    if (PoleDisplayOn()) {
        // A zero total puts the display back to its idle state and leaves the total lamp alone;
        // PoleShowAmount is used for non-zero totals only.
        if (!fen::IsZero(total)) {
            PoleShowAmount(FloatToStr(total).trimmed());
            PoleLampTotal();
        } else {
            PoleClearToIdle();
        }
    }
    return total;
}

}  // namespace

double RefreshOrderTotal(double *discountTotal) {
    // Pricing has to come first: it brings prices and rates in the order lines up to date, and
    // CalcComboSetDiscount, called from ShowTotal, reads those same lines.
    const OrderPricing p = PriceOpenOrder();
    // Written before the total is worked out, so the caller gets a value even when ShowTotal
    // returns 0 after a failure. The combination saving is not part of it.
    if (discountTotal) *discountTotal = p.discount;
    return ShowTotal(p);
}

OrderTotals ComputeOrderTotals() {
    OrderTotals t;
    const OrderPricing p = PriceOpenOrder();
    // Both early returns hand back the untouched struct, so a failure gives 0 for total and
    // discount together and never a total without its saving.
    if (!p.read) return t;
    double saving = 0;
    try {
        saving = CalcComboSetDiscount();
    } catch (const EDatabaseError &e) {
        qWarning("order totals: combination saving not read (%s)", e.what());
        return t;
    }
    // With a line total of 100, a combination saving of 8 and a pricing discount of 5, the total
    // is 92 and the discount 13. The 5 is reported only; it is not taken off the line total here.
    t.total = p.hasAmount ? p.lineTotal - saving : 0;
    t.discount = saving + p.discount;
    return t;
}

double GetDiscountTotal() {
    // One read: the lines for the price reductions, the explicit discounts
    // summed by the server beside them.
    double explicitDiscount = 0;
    double priceReduction = 0;
    try {
        LocalQuery q;
        // The window sum repeats the same zke total on every row, so one query delivers the lines
        // and their sum.
        q.SetSQL(QStringLiteral("select dj,dj3,sl,sum(zke) over () as zke from cp where %1 order by sx ASC").arg(Filter()));
        openorder::Bind(q);
        q.Open();
        // Read from one row only; adding it up in the loop would count the explicit discounts once
        // per line.
        if (!q.IsEmpty()) explicitDiscount = q["zke"].AsFloat();
        // An ordering price of 20, a unit price of 18 and a quantity of 3 add (20 - 18) x 3 = 6. A
        // line whose dj is above its dj3 lowers the sum.
        for (q.First(); !q.Eof(); q.Next())
            priceReduction += (q["dj3"].AsFloat() - q["dj"].AsFloat()) * q["sl"].AsFloat();
    } catch (const EDatabaseError &e) {
        qWarning("discount total: discounts not read (%s); the total shown leaves them out", e.what());
    }
    return explicitDiscount + priceReduction;
}

namespace {

// Line count, portions, total and discount of a priced order on the screen
// of the shop mode. The total runs the discount engine, so it comes before
// the discount; an empty order has no combination discount to look for.
void ShowFigures(const OrderPricing &p, bool empty) {
    // When pricing could not read the order, the counts come from their own queries. Their
    // failures are not caught here and reach the caller.
    const int lines = p.read ? p.lines : OpenOrderLines();
    // Kept as a lambda so that the engine runs at the point of use, after ShowTotal. Unlike
    // ShowTotal it does not catch a database failure.
    auto discount = [&] { return FloatToStr((empty ? 0 : CalcComboSetDiscount()) + p.discount); };
    if (screen::SupermarketMode()) {
        screen::SetShopLabel("lineCount", QString::number(lines));
        screen::SetShopLabel("portionCount", QString::number(p.read ? p.portions : GetOrderQty()));
        // The supermarket's amount is money on a cash display: always two
        // decimals, whatever change led here (add, +, −, delete, discount).
        screen::SetShopLabel("orderTotal", QString::asprintf("%.2f", ShowTotal(p)));
        screen::SetShopLabel("orderSaving", discount());
    } else {
        screen::SetMainLabel("lineCount", QString::number(lines));
        screen::SetMainLabel("orderTotal", FloatToStr(ShowTotal(p)));
        screen::SetMainLabel("orderSaving", discount());
    }
    // Has to stay last, since the second screen copies the label texts set above.
    MirrorSecondScreen();
}

}  // namespace

void WriteOrderFigures(TotalFormat) {
    // One read of the order prices it and gives every figure.
    ShowFigures(PriceOpenOrder(), false);
}

void ShowEmptyOrder() {
    OrderPricing none;
    // Marking the order as read makes ShowFigures take its counts from this struct instead of
    // querying; the second argument skips the combination saving.
    none.read = true;
    ShowFigures(none, true);
    // The order grid and the lines page below belong to the ordering screen.
    if (screen::SupermarketMode()) return;
    if (dm->orderLines && dm->orderLines->Active()) dm->orderLines->DropRows();
    if (OrderScreens().showEmptyOrderLinesPage) OrderScreens().showEmptyOrderLinesPage();
}

void RefreshOrderSummary(TotalFormat format) {
    // Runs before the grid is loaded because it reprices the order; the rows read afterwards carry
    // the updated prices.
    WriteOrderFigures(format);
    if (screen::SupermarketMode()) return;
    if (dm->orderLines) {
        TADODataSet *ds = dm->orderLines;
        ds->SetSQL(QStringLiteral("select * from cp where %1 order by sx ASC").arg(Filter()));
        openorder::Bind(*ds);
        ds->Open();
        // Rows are sorted by ascending sx, so the last one has the highest line number.
        ds->Last();
    }
}

void MirrorSecondScreen() {
    if (!Session().SecondScreenOn) return;
    // The window is looked up on each call and may not be open, in which case there is nothing to
    // copy to.
    QWidget *second = FindWindowInstance(QStringLiteral("TfpggN"));
    if (!second) return;
    // findChild returns null for a name the window does not have, hence the test before each use
    // of the result.
    auto label = [second](const char *name) { return second->findChild<QLabel *>(QLatin1String(name)); };
    auto widget = [second](const char *name) { return second->findChild<QWidget *>(QLatin1String(name)); };
    const bool shop = screen::SupermarketMode();
    // Pairs a label name on the till screen with the name of its counterpart on the second screen;
    // the two differ for total, discount and member name.
    struct Copy {
        const char *from;
        const char *to;
    };
    // both screens name their figures alike
    const Copy figures[] = {{"lineCount", "lineCount"},   {"orderTotal", "total"},        {"orderSaving", "discount"},
                            {"memberCard", "memberCard"}, {"memberSummary", "memberName"}};
    for (const Copy &c : figures)
        if (QLabel *to = label(c.to)) to->setText(shop ? screen::ShopLabel(c.from) : screen::MainLabel(c.from));
    QLabel *lines = label("lineCount");
    QLabel *total = label("total");
    // The amount due repeats the second screen's own total label, so this has to follow the copy
    // loop.
    if (QLabel *due = label("due")) due->setText(total ? total->text() : QString());

    const QString count = lines ? lines->text() : QString();
    // The order state is judged from the copied count text: blank or "0" means no lines, "3" means
    // there are some.
    const bool hasLines = !count.isEmpty() && count != QStringLiteral("0");
    for (const char *name : {"orderColumn", "productPanel"})
        if (QWidget *w = widget(name)) w->setVisible(hasLines);
    // With lines on the order the media panels shrink to a 503 x 384 area at (522, 385), leaving
    // room for the order column and product panel; without lines they cover the whole 1024 x 768
    // area.
    const QRect media = hasLines ? QRect(522, 385, 503, 384) : QRect(0, 0, 1024, 768);
    for (const char *name : {"videoPanel", "picturePanel"})
        if (QWidget *w = widget(name)) w->setGeometry(media);
}

// ---------------------------------------------------------------- member panel

void ShowMemberInfo() {
    const QString card = Session().MemberCardNo.trimmed();
    const bool supermarket = screen::SupermarketMode();
    if (card.isEmpty()) {
        if (supermarket) {
            // With `shown` false the balance argument is not used: the bar is hidden and its
            // balance label keeps its text.
            WriteSupermarketMember(QString(), QString(), QString(), false);
        } else {
            screen::SetMainLabel("memberCard", QString());
            screen::SetMainLabel("memberSummary", QString());
            screen::SetMainLabel("memberName", QString());
            screen::SetMainLabel("memberAddress", QString());
            screen::SetMainVisible("memberPanel", false);
        }
        MirrorSecondScreen();
        return;
    }
    // Read before any label is touched, so a database failure leaves the panel as it was.
    const memberdb::Card c = memberdb::ReadCard(card);
    const QString kh = c.kh, name = c.name, cw = c.cw, jf = c.jfText, je = c.jeText;
    // A card that was not found has no level to look up; its rate stays empty and the balance text
    // ends in a bare "折".
    const QString zk = c.found ? memberdb::LevelRate(c.hydj) : QString();
    const QString cardText = QStringLiteral("会员卡：") + kh;
    const QString memberText = QStringLiteral("会员：") + name + QStringLiteral("  积分：") + jf + QStringLiteral("分");
    const QString balanceText = QStringLiteral("余额：") + je + QStringLiteral("元  折扣：") +
                                (c.found ? memberdb::DiscountText(zk) : QStringLiteral("折"));
    if (supermarket) {
        // the supermarket screen names internet members with their form of address
        const QString named = memberdb::InternetForm()
                                  ? QStringLiteral("会员：") + name + cw + QStringLiteral("  积分：") + jf + QStringLiteral("分")
                                  : memberText;
        WriteSupermarketMember(cardText, named, balanceText, true);
    } else {
        screen::SetMainLabel("memberCard", cardText);
        screen::SetMainLabel("memberSummary", memberText);
        screen::SetMainLabel("memberBalance", balanceText);
        screen::SetMainLabel("memberName", name);
        screen::SetMainLabel("memberAddress", cw);
        screen::SetMainVisible("memberPanel", true);
    }
    MirrorSecondScreen();
}

// ---------------------------------------------------------------- cooking notes

void AddCpzfsm(const QString &note, const QString &sx, int quantity, bool bulk) {
    // Blank notes and blank line numbers are dropped silently, judged after trimming.
    const QString text = note.trimmed();
    const QString line = sx.trimmed();
    if (text.isEmpty() || line.isEmpty()) return;

    // Next note number of the line; a numbering failure reaches the caller.
    int next = 1;
    {
        LocalQuery q;
        // The highest number sorts first as text because numbers are stored with two digits: "10"
        // comes after "09", whereas a plain "9" would come after "10".
        q.SetSQL(QStringLiteral("select zfsx from cpzfsm where sx=:sx and %1 order by zfsx DESC limit 1").arg(Filter()));
        q.Param(QStringLiteral("sx"), line);
        openorder::Bind(q);
        q.Open();
        if (!q.IsEmpty()) next = q["zfsx"].AsInteger() + 1;
    }
    // Two digits are the limit of that numbering. With "99" already stored, next is 100 and the
    // note is refused before anything is written.
    if (next > 99) {
        MessageBox(nullptr, QStringLiteral("超出点菜数量，请重新下单。"), app::Title(), MB_OK);
        return;
    }
    // Pads to two digits in base 10, so 8 becomes "08".
    const QString zfsx = QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));

    try {
        LocalQuery l;
        openorder::OpenLine(l, QStringLiteral("sx,bh,mc,js,sm"), line);
        if (l.IsEmpty()) return;  // no such open line: a note must not be left without its line

        LocalQuery z;
        // The lookup needs the exact name, so any other wording falls through to the free-note
        // branch.
        z.SetSQL(QStringLiteral("select bh,zfmc,zfbm,js from zfsm where zfmc=:zfmc"));
        z.Param(QStringLiteral("zfmc"), text);
        z.Open();

        QString zfbh, zf;
        double amount = 0;
        int count = 1;
        if (!z.IsEmpty()) {
            zfbh = z["bh"].AsString().trimmed();
            zf = z["zfmc"].AsString().trimmed();
            // A surcharge of 2 on a quantity of 3 gives an amount of 6 and a count of 3. A free
            // note keeps amount 0 and count 1 whatever the quantity.
            amount = z["js"].AsFloat() * quantity;
            count = quantity;
        } else {
            zfbh = QStringLiteral("9000");
            zf = text;
        }
        // The limit is in GBK bytes, where a Chinese character takes two: ten of them just fit.
        // The exception is caught at the end of this try block, so the user sees it in the message
        // box and nothing is inserted.
        if (gbk::Length(zf) > 20)
            throw EDatabaseError(QStringLiteral("做法内容“%1”超过20个字节。").arg(zf));

        LocalQuery ins;
        ins.SetSQL(QStringLiteral("insert into cpzfsm (dh,sx,bh,mc,zfsx,zfbh,zf,zfdj,zfsl,zfje,rqs,sj,pcname,qr,fdid) "
                                  "values (:dh,:sx,:bh,:mc,:zfsx,:zfbh,:zf,:zfdj,:zfsl,:zfje,:rqs,:sj,:pcname,:qr,:fdid)"));
        ins.Param(QStringLiteral("dh"), QString());
        // Line number, code and name are copied from the line just read, so the note matches its
        // line as stored and not as the caller spelled it.
        ins.Param(QStringLiteral("sx"), l["sx"].AsString().trimmed());
        ins.Param(QStringLiteral("bh"), l["bh"].AsString().trimmed());
        ins.Param(QStringLiteral("mc"), l["mc"].AsString().trimmed());
        ins.Param(QStringLiteral("zfsx"), zfsx);
        ins.Param(QStringLiteral("zfbh"), zfbh);
        ins.Param(QStringLiteral("zf"), zf);
        ins.Param(QStringLiteral("zfdj"), amount);
        ins.Param(QStringLiteral("zfsl"), count);
        ins.Param(QStringLiteral("zfje"), amount);
        // Business date, till name and the "未落单" state are what mark a row as part of the open
        // order; a note without them would not be found again by the shared filter.
        ins.Param(QStringLiteral("rqs"), Session().BusinessDate.trimmed());
        ins.Param(QStringLiteral("sj"), qclock::Now());
        ins.Param(QStringLiteral("pcname"), Session().TillName.trimmed());
        ins.Param(QStringLiteral("qr"), QStringLiteral("未落单"));
        ins.Param(QStringLiteral("fdid"), Session().StoreId);
        ins.ExecSQL();
    } catch (const EDatabaseError &e) {
        InfoBox(ErrorText(e));
        return;
    }

    // A batch caller reloads the grid once itself, which spares a query for each note.
    if (!bulk && dm->orderLineNotes) {
        TADODataSet *ds = dm->orderLineNotes;
        openorder::OpenNotes(*ds, QStringLiteral("*"), line);
        ds->Last();
    }
}

// ---------------------------------------------------------------- full reduction

double CalcFullReduction() {
    // a failure here reaches the caller
    const QString zkmj = ReadSettingsRow(dm->conn, {QStringLiteral("zkmj")}).Text(QStringLiteral("zkmj"));
    double base = 0;
    try {
        LocalQuery q;
        QString sql = QStringLiteral("select sum(jg) as jg,sum(js) as js,sum(dbjs) as dbjs from cp where %1").arg(Filter());
        // Under this setting only lines whose last discount operation is "零售价" count towards the
        // thresholds.
        if (zkmj == QStringLiteral("折扣商品不参与满减")) sql += QStringLiteral(" and zkcz='零售价'");
        q.SetSQL(sql);
        openorder::Bind(q);
        q.Open();
        // With no matching line the sums are NULL and base stays 0. The combination saving is
        // taken off for the whole order, even when the setting above narrowed the lines.
        if (!q.IsEmpty() && !q["jg"].IsNull())
            base = q["jg"].AsFloat() + q["js"].AsFloat() + q["dbjs"].AsFloat() - CalcComboSetDiscount();
    } catch (const EDatabaseError &) {
        base = 0;
    }
    // A base of zero or less reaches no tier, and neither does the 0 left by a failed read.
    if (fen::LessEq(base, 0)) return 0;

    try {
        LocalQuery t;
        t.SetSQL(QStringLiteral("select mj,mje,mjje from yxsz order by mje DESC NULLS LAST"));
        t.Open();
        double reduction = 0;
        // Whole integer units make the comparison and the division below exact, which
        // floating-point amounts would not.
        qint64 rest = fen::Of(base);
        for (t.First(); !t.Eof(); t.Next()) {
            if (!t["mj"].AsBoolean() || t["mje"].IsNull() || t["mjje"].IsNull()) continue;
            const qint64 threshold = fen::Of(t["mje"].AsFloat());
            if (threshold <= 0) continue;  // a threshold of 0 or less is no tier
            if (threshold > rest) continue;
            // Each tier applies as often as it fits, and the remainder goes on to the lower ones.
            // A base of 250 with tiers 100 less 10 and 30 less 2 gives 2 x 10, leaves 50, then
            // gives 1 x 2 and leaves 20: a reduction of 22.
            const qint64 steps = rest / threshold;
            reduction += static_cast<double>(steps) * t["mjje"].AsFloat();
            rest -= steps * threshold;
        }
        return reduction;
    } catch (const EDatabaseError &) {
        return 0;
    }
}

// ---------------------------------------------------------------- combination saving

namespace {

// One plan whose two items are both on the order: plan number, the names of items A and B, and the
// price of the pair.
struct ComboPlan {
    QString fa;
    QString mca, mcb;
    double tcje = 0;
};

// Portions of one name still free for pairing. `fs` counts down as plans take them; `zk` is a rate
// in tenths, so 10 is full price and 8 is 80 percent.
struct NameGroup {
    QString mc;
    int fs = 0;
    double dj = 0;
    double zk = 10;
};

// Joins name and specification with a backslash, as in "name\spec", or gives the name alone when
// there is none. The result has to equal the trimmed mc of an order line, because plans are
// matched by this text.
QString PlanItemName(const TField &name, const TField &spec) {
    QString n = name.AsString().trimmed();
    const QString s = spec.AsString().trimmed();
    if (!s.isEmpty()) n += QLatin1Char('\\') + s;
    return n;
}

}  // namespace

namespace {

struct PlanRow {
    QString fa, mca, mcb;
    double tcje = 0;
};

// The plans of taocandp2 in their number order, kept until the table is
// written through this program, and for a second at most (on the program's
// steady clock, which a test holds still).
QVector<PlanRow> ComboPlans() {
    struct Cached {
        bool valid = false;
        QString conn;
        quint64 generation = 0;
        qint64 readAt = 0;  // qclock::SteadyMs()
        QVector<PlanRow> plans;
    };
    static Cached cache;
    // Taken before the query, so a write that happens during the read leaves the cached entry with
    // an old generation and the next call reads again.
    const quint64 generation = TableGeneration(QStringLiteral("taocandp2"));
    // The entry is used only for the same connection, an unchanged table generation and an age
    // within 1000 ms; failing any one of these reads the table again.
    if (cache.valid && cache.conn == dm->conn->Name() && cache.generation == generation &&
        qclock::Within(cache.readAt, 1000))
        return cache.plans;
    LocalQuery q;
    q.SetSQL(QStringLiteral("select fa,mca,mcb,tcje,jsje,mcagg,mcbgg from taocandp2 order by fa ASC"));
    q.Open();
    QVector<PlanRow> plans;
    for (q.First(); !q.Eof(); q.Next()) {
        PlanRow p;
        p.mca = PlanItemName(q["mca"], q["mcagg"]);
        p.mcb = PlanItemName(q["mcb"], q["mcbgg"]);
        p.fa = q["fa"].AsString().trimmed().left(2);
        p.tcje = q["tcje"].AsFloat();
        plans.push_back(p);
    }
    // Filled only after the whole table has been read, so an exception midway cannot leave a
    // partial list marked valid.
    cache.valid = true;
    cache.conn = dm->conn->Name();
    cache.generation = generation;
    cache.readAt = qclock::SteadyMs();
    cache.plans = plans;
    return plans;
}

}  // namespace

// Pairs greedily: the dearest plan that can be filled takes one portion of each item, then the
// search starts over. Take two A at 30, one B at 10 and one C at 5, with plans A+B at 28 and A+C
// at 25. The first saves 30 + 10 - 28 = 12. B is then used up, so the second saves 30 + 5 - 25 =
// 10, and the result is 22. Database failures reach the caller.
double CalcComboSetDiscount() {
    const QVector<PlanRow> allPlans = ComboPlans();
    if (allPlans.isEmpty()) return 0;
    LocalQuery q;

    const QString mode = ReadSettingsRow(dm->conn, {QStringLiteral("tcdp2fa")}).Text(QStringLiteral("tcdp2fa"));

    // Portions of every name on the open order (this business date only, like
    // every open-order figure: a stale line of an earlier day must not count).
    QHash<QString, qint64> portions;
    q.SetSQL(QStringLiteral("select mc,sum(fs) as fs from cp where %1 group by mc").arg(Filter()));
    openorder::Bind(q);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) portions.insert(q["mc"].AsString().trimmed(), q["fs"].AsLargeInt());

    QVector<ComboPlan> plans;
    for (const PlanRow &r : allPlans) {
        // value() gives 0 for a name that is not on the order, so a plan stays only when both
        // items have portions.
        if (qMin(portions.value(r.mca), portions.value(r.mcb)) <= 0) continue;
        ComboPlan p;
        p.fa = r.fa;
        p.mca = r.mca;
        p.mcb = r.mcb;
        p.tcje = r.tcje;
        plans.push_back(p);
    }
    if (plans.isEmpty()) return 0;
    // Dearest plans first; plans of one price keep their number order.
    std::stable_sort(plans.begin(), plans.end(), [](const ComboPlan &a, const ComboPlan &b) { return a.tcje > b.tcje; });

    // Unit price of each name: its first open line of this business date.
    QHash<QString, double> priceOf;
    // "distinct on" keeps the first row of each name in sx order. All portions of a name are
    // valued at that one unit price, even when its lines differ.
    q.SetSQL(QStringLiteral("select distinct on (mc) mc,dj from cp where %1 order by mc,sx").arg(Filter()));
    openorder::Bind(q);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) priceOf.insert(q["mc"].AsString().trimmed(), q["dj"].AsFloat());

    const bool comboFirst = mode == QStringLiteral("套餐优先");
    // "折扣优先" lets only lines without a rate, or at rate 10, join plans, so discounted lines keep
    // their discount. "套餐优先" reads line by line to keep each line's own rate. Any other setting
    // groups by name. The last two leave out lines with rate 0.
    if (mode == QStringLiteral("折扣优先"))
        q.SetSQL(QStringLiteral("select sum(fs) as fs,mc from cp where coalesce(zk,'') in ('','10') and %1 "
                                "group by mc order by mc").arg(Filter()));
    else if (comboFirst)
        q.SetSQL(QStringLiteral("select fs,mc,zk from cp where coalesce(zk,'')<>'0' and %1 "
                                "order by coalesce(zk,'') DESC,sx DESC").arg(Filter()));
    else
        q.SetSQL(QStringLiteral("select sum(fs) as fs,mc from cp where coalesce(zk,'')<>'0' and %1 group by mc order by mc")
                     .arg(Filter()));
    openorder::Bind(q);
    q.Open();
    // In "套餐优先" mode the rows arrive by rate as text, descending, and are reversed afterwards.
    // Blank rates therefore come first, then "10", "8" and "9", and lines of one rate run from the
    // lowest sx up. That decides which portions are used first.
    QVector<NameGroup> chain;
    for (q.First(); !q.Eof(); q.Next()) {
        NameGroup g;
        g.mc = q["mc"].AsString().trimmed();
        g.fs = q["fs"].AsInteger();
        g.dj = priceOf.value(g.mc);
        // A blank rate keeps the default of 10, meaning full price; reading it as a number would
        // not express that.
        if (comboFirst && !q["zk"].AsString().trimmed().isEmpty()) g.zk = q["zk"].AsFloat();
        chain.push_back(g);
    }
    // The chain is walked from the last row read to the first; a missing rate
    // (NULL) counts as the empty text.
    std::reverse(chain.begin(), chain.end());

    // Uses up one portion of the first group with that name, or returns null. The pointer stays
    // valid because the chain is not resized after this point.
    auto take = [&](const QString &name) -> NameGroup * {
        for (NameGroup &g : chain)
            if (g.fs > 0 && g.mc == name) {
                --g.fs;
                return &g;
            }
        return nullptr;
    };
    // A unit price of 30 at rate 8 counts as 24 in "套餐优先" mode; in the other modes the full 30
    // counts.
    auto priceTaken = [&](const NameGroup &g) { return comboFirst ? g.dj * g.zk / 10 : g.dj; };

    double saving = 0;
    int matches = 0;
    QStringList matched;
    // Each successful round removes two portions, so the loop ends at the latest when the chain is
    // used up.
    for (bool paired = true; paired;) {
        paired = false;
        for (const ComboPlan &p : plans) {
            NameGroup *a = take(p.mca);
            if (!a) continue;
            // A is already taken at this point, so a plan naming the same item twice needs two
            // portions of it.
            NameGroup *b = take(p.mcb);
            if (!b) {
                ++a->fs;  // item A alone does not make the plan
                continue;
            }
            saving += priceTaken(*a) + priceTaken(*b) - p.tcje;
            matched << p.fa;
            ++matches;
            paired = true;
            break;  // start again at the dearest plan
        }
    }
    if (matches == 0) return 0;
    // Plan numbers are listed once per match, so a plan that pairs twice appears twice and the
    // list length equals the count.
    Session().ComboMatchText = QStringLiteral("可组合套餐总数：(%1)个；分别是：[%2]套餐。").arg(matches).arg(matched.join(QLatin1Char(',')));
    return saving;
}

// ---------------------------------------------------------------- merging equal lines

namespace {

// Folds the equal lines of one name into its first ordinary line: one read
// of the name's lines, then the writes when there is something to fold.
// `mayBeSetMeal` false: the caller knows no set meal has this name. Database
// failures reach the caller.
void MergeName(const QString &name, bool mayBeSetMeal) {
    if (mayBeSetMeal) {
        LocalQuery meal;
        meal.SetSQL(QStringLiteral("select 1 from taocan where zmc=:zmc limit 1"));
        meal.Param(QStringLiteral("zmc"), name);
        meal.Open();
        if (!meal.IsEmpty()) return;  // set meals keep their component lines
    }

    LocalQuery lines;
    lines.SetSQL(QStringLiteral("select sx,gg,xsfs,sm,zk,ggfs,sl,fs,zcsc,taocan,js,dbjs,dj,dj3,hyj,zkxgdj,zkcz from cp "
                                "where mc=:mc and %1 order by sx ASC").arg(Filter()));
    lines.Param(QStringLiteral("mc"), name);
    openorder::Bind(lines);
    lines.Open();
    // The keeper: the first line that is no set-meal component.
    int keeperRow = -1;
    // Value() takes a zero-based row and leaves the cursor alone. The rows are in sx order, so the
    // keeper is the lowest-numbered ordinary line.
    for (int r = 0; r < lines.RecordCount(); ++r)
        if (lines.Value(r, QStringLiteral("taocan")).toString().trimmed().isEmpty()) {
            keeperRow = r;
            break;
        }
    if (keeperRow < 0) return;
    // Record numbers start at 1, hence the + 1. The lines[...] reads that follow refer to the
    // keeper.
    lines.SetRecNo(keeperRow + 1);
    // Lines sold by weight ("称重") are not folded.
    if (lines["ggfs"].AsString().trimmed() == QStringLiteral("称重")) return;

    // The other ordinary lines alike in variant, notes, kitchen state, sale
    // form and discount (the keeper's values trimmed, theirs as stored), and
    // priced alike: the same unit price and ordering price, reached the same
    // way (price basis, hand price, last discount operation). A line at
    // another price keeps its own amount, so folding never changes the bill.
    const QString keeper = lines["sx"].AsString().trimmed();
    const char *const alike[] = {"gg", "sm", "zcsc", "xsfs", "zk"};
    QStringList keeperValues;
    for (const char *f : alike) keeperValues << lines[QLatin1String(f)].AsString().trimmed();
    auto stored = [&lines](int r, const char *f) { return lines.Value(r, QLatin1String(f)).toString(); };
    const char *const samePrice[] = {"dj", "dj3"};
    const char *const sameBasis[] = {"hyj", "zkxgdj", "zkcz"};
    QVector<TField> keeperPrices;
    for (const char *f : samePrice) keeperPrices << TField(lines[QLatin1String(f)].Value());
    QStringList keeperBasis;
    for (const char *f : sameBasis) keeperBasis << lines[QLatin1String(f)].AsString().trimmed();
    auto pricedAlike = [&](int r) {
        for (int k = 0; k < 2; ++k) {
            const QVariant v = lines.Value(r, QLatin1String(samePrice[k]));
            // Two missing prices count as equal, a missing and a present one do not; the numeric
            // comparison runs only when both exist.
            if (v.isNull() != keeperPrices.at(k).IsNull()) return false;
            if (!v.isNull() && !openorder::SameStored(keeperPrices.at(k), TField(v).AsFloat())) return false;
        }
        for (int k = 0; k < 3; ++k)
            if (stored(r, sameBasis[k]).trimmed() != keeperBasis.at(k)) return false;
        return true;
    };
    // The sums start from the keeper's own values: a keeper of 2 and an equal line of 3 give a
    // quantity of 5. They must be read before the loop moves the cursor.
    double sl = lines["sl"].AsFloat(), js = lines["js"].AsFloat(), dbjs = lines["dbjs"].AsFloat();
    qint64 fs = lines["fs"].AsLargeInt();
    QStringList gone;
    for (int r = 0; r < lines.RecordCount(); ++r) {
        // Rows are deleted by sx later, so one carrying the keeper's number must not get into
        // `gone`, or the keeper would be deleted with it.
        if (r == keeperRow || stored(r, "sx") == keeper || !stored(r, "taocan").isEmpty()) continue;
        bool same = true;
        for (int k = 0; k < 5 && same; ++k) same = stored(r, alike[k]) == keeperValues.at(k);
        if (!same || !pricedAlike(r)) continue;
        lines.SetRecNo(r + 1);
        sl += lines["sl"].AsFloat();
        fs += lines["fs"].AsLargeInt();
        js += lines["js"].AsFloat();
        dbjs += lines["dbjs"].AsFloat();
        gone << stored(r, "sx").trimmed();
    }
    if (gone.isEmpty()) return;

    // The three writes belong together: deleting the folded lines without raising the keeper would
    // lose their quantities, and the reverse would count them twice. The transaction starts only
    // when there is something to fold.
    DbTransaction tx(dm->conn);
    LocalQuery w;
    // The amount column jg is not written here, so a merge has to be followed by a refresh, which
    // reprices the order.
    w.SetSQL(QStringLiteral("update cp set sl=:sl,fs=:fs,js=:js,dbjs=:dbjs where sx=:sx and %1").arg(Filter()));
    w.Param(QStringLiteral("sl"), sl);
    w.Param(QStringLiteral("fs"), fs);
    w.Param(QStringLiteral("js"), js);
    w.Param(QStringLiteral("dbjs"), dbjs);
    w.Param(QStringLiteral("sx"), keeper);
    openorder::Bind(w);
    w.ExecSQL();
    // Notes of the folded lines go with them, as they would otherwise refer to lines that no
    // longer exist. The keeper's notes stay.
    w.SetSQL(QStringLiteral("delete from cpzfsm where sx in (:sx) and %1").arg(Filter()));
    w.Param(QStringLiteral("sx"), gone);
    openorder::Bind(w);
    w.ExecSQL();
    w.SetSQL(QStringLiteral("delete from cp where sx in (:sx) and %1").arg(Filter()));
    w.Param(QStringLiteral("sx"), gone);
    openorder::Bind(w);
    w.ExecSQL();
    tx.Commit();
}

}  // namespace

void MergeSameCpLines() {
    try {
        LocalQuery groups;
        // Sorting by mc puts the groups of one name next to each other, which the comparison with
        // the previous name depends on.
        groups.SetSQL(QStringLiteral("select distinct mc,gg,xsfs,sm,zk,zcsc from cp where %1 order by mc ASC").arg(Filter()));
        openorder::Bind(groups);
        groups.Open();
        QString lastName;
        for (groups.First(); !groups.Eof(); groups.Next()) {
            const QString name = groups["mc"].AsString().trimmed();
            // Every group of one name works on the same keeper: once is enough.
            if (name == lastName && groups.RecNo() > 1) continue;
            lastName = name;
            MergeName(name, true);
        }
        // Runs once after all names. Each name commits on its own, so names folded before a
        // failure stay folded.
        RefreshOrderSummary();
    } catch (const EDatabaseError &e) {
        InfoBox(ErrorText(e));
    }
}

bool MergeSameCpLinesOf(const QString &name, bool mayBeSetMeal) {
    try {
        MergeName(name.trimmed(), mayBeSetMeal);
        // True also covers a name with nothing to fold; it means only that no database failure
        // occurred.
        return true;
    } catch (const EDatabaseError &e) {
        InfoBox(ErrorText(e));
        return false;
    }
}
