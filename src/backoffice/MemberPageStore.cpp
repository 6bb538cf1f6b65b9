/*
 * Lists, searches and totals the member cards of table hyk, and also fills a new card, deletes one
 * and imports a sheet of them. List calls take one of two routes: where memberdb::BrandReads holds
 * for the connection they go through database functions a page at a time, otherwise they select
 * from hyk under the brand's ppid. The brand, store, user and date come from the shared Session(),
 * so they must be set before a call. The import checks the whole sheet first, then writes cards,
 * balance movements and upload queue rows in one transaction.
 */
#include "backoffice/MemberPageStore.h"

#include "checkout/MemberStore.h"

#include <QHash>
#include <atomic>
#include <thread>
#include <QSet>

#include "backoffice/MemberAdminStore.h"
#include "data/DataModules.h"
#include "data/MemberDb.h"
#include "data/TillSession.h"
#include "platform/SheetRead.h"
#include "platform/ado/Ado.h"
#include "shared/Clock.h"
#include "shared/Gbk.h"
#include "sync/StoreRows.h"

namespace memberpage {

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }
QString Brand() { return Session().BrandId.trimmed(); }

// The store condition of the console's filter box (members on the internet database only).
QString StoreFilter(TADOQuery &q, const QString &choice) {
    // Away from the internet database the choice is ignored and nothing is bound, so the list then
    // covers the whole brand.
    if (!InternetMembers()) return QString();
    // Bound on the query passed in, because the returned condition names :fdid. The caller has to
    // append the text to that same query, which is why RefreshList calls this once for the list
    // and again for the sum.
    q.Param(QStringLiteral("fdid"), Session().StoreId.trimmed());
    if (choice.trimmed() == kLocalCards) return QStringLiteral(" and fdid=:fdid");
    if (choice.trimmed() == kChainCards) return QStringLiteral(" and fdid<>:fdid");
    return QString();
}

}  // namespace

bool InternetMembers() { return Session().MemberDbChoice.trimmed() == memberdb::kInternetChoice; }
TADOQuery *Members() { return dmsz->memberCards; }
TADOConnection *MemberConnection() { return Members()->Connection(); }

// A sum over no rows is null and arrives as empty text, which becomes "0". With a decimal point
// the trailing zeros go: "120.50" gives "120.5" and "100.00" gives "100".
QString TotalText(const QString &sumText) {
    QString t = sumText.trimmed();
    if (t.isEmpty()) return QStringLiteral("0");
    // Without this test a whole number would lose its own zeros, and "100" would turn into "1".
    if (t.contains(QLatin1Char('.'))) {
        while (t.endsWith(QLatin1Char('0'))) t.chop(1);
        if (t.endsWith(QLatin1Char('.'))) t.chop(1);
    }
    return t;
}

namespace {

// The console's filter box as the brand's list takes it.
QString Scope(const QString &choice) {
    // Follows the same cases as StoreFilter, as a word for the database functions instead of a
    // piece of SQL. The two must agree, or the list would differ between the two routes of
    // RefreshList.
    if (!InternetMembers()) return QString();
    if (choice.trimmed() == kLocalCards) return QStringLiteral("own");
    if (choice.trimmed() == kChainCards) return QStringLiteral("others");
    return QString();
}

// The brand's cards of `scope` whose number, name and phone contain what is
// given, a page at a time, through the brand's list (a store's login sees
// only its own rows of hyk); edits go to hyk.
void OpenBrandList(TADOQuery *ds, const QString &scope, const QString &card, const QString &name,
                   const QString &phone) {
    ds->Close();
    // The parameters paged_after and paged_limit are not bound here; they belong to the paging
    // that OpenPagedCall starts below with kh as its key.
    ds->SetSQL(
        QStringLiteral("select * from quilla_card_list(:scope, :kh, :name, :phone, cast(:paged_after as text), "
                       "cast(:paged_limit as integer))"));
    ds->Param(QStringLiteral("scope"), scope);
    // The search texts go in only trimmed, without ContainsPattern: the like pattern with its
    // escapes is built just for the direct select in Search.
    ds->Param(QStringLiteral("kh"), card.trimmed());
    ds->Param(QStringLiteral("name"), name.trimmed());
    ds->Param(QStringLiteral("phone"), phone.trimmed());
    // The rows come from a function and not from a table, so the table that edits go to has to be
    // named.
    ds->SetUpdateTable(QStringLiteral("hyk"));
    ds->OpenPagedCall(QStringLiteral("kh"));
}

}  // namespace

// Opens the list in `ds` and returns the finished label text. The total comes from a query of its
// own over the same choice, so it covers all the cards of that choice and not just the page that
// is loaded.
QString RefreshList(TADOQuery *ds, const QString &choice) {
    if (memberdb::BrandReads(ds->Connection())) {
        OpenBrandList(ds, Scope(choice), QString(), QString(), QString());
        TADOQuery sum(ds->Connection());
        sum.SetSQL(QStringLiteral("select cast(quilla_card_total(:scope) as text)"));
        sum.Param(QStringLiteral("scope"), Scope(choice));
        sum.Open();
        return S("会员卡当前总余额：") + TotalText(sum.Value(0, 0).toString()) + S("元");
    }
    ds->Close();
    // Clears the table name OpenBrandList may have left on this same data set; the select below
    // reads hyk itself.
    ds->SetUpdateTable(QString());
    ds->SetSQL(QStringLiteral("select * from hyk where ppid=:ppid"));
    ds->Param(QStringLiteral("ppid"), Brand());
    // The store condition has to stand between the where clause and the order by, so both are
    // added in one piece.
    ds->Add(StoreFilter(*ds, choice) + QStringLiteral(" order by kh asc"));
    ds->Open();
    TADOQuery sum(ds->Connection());
    // Read as text so that TotalText can trim the digits the database wrote, with no detour
    // through a double.
    sum.SetSQL(QStringLiteral("select cast(sum(je) as text) from hyk where ppid=:ppid"));
    sum.Param(QStringLiteral("ppid"), Brand());
    sum.Add(StoreFilter(sum, choice));
    sum.Open();
    return S("会员卡当前总余额：") + TotalText(sum.Value(0, 0).toString()) + S("元");
}

// Makes a like pattern in which the typed text stands for itself: "5%_a" becomes "%5\%\_a%".
// Conditions using it must say escape '\', as those in Search do.
QString ContainsPattern(const QString &text) {
    QString t = text.trimmed();
    // The backslash must be doubled first. Done last, it would also double the backslashes put in
    // front of % and _, and these would be wildcards again.
    t.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    t.replace(QLatin1Char('%'), QLatin1String("\\%"));
    t.replace(QLatin1Char('_'), QLatin1String("\\_"));
    return QLatin1Char('%') + t + QLatin1Char('%');
}

// The given texts are joined with "and", and a blank one adds no condition, so three blank texts
// list all the brand's cards. The console's store choice plays no part here.
void Search(TADOQuery *ds, const QString &card, const QString &name, const QString &phone) {
    if (memberdb::BrandReads(ds->Connection())) {
        OpenBrandList(ds, QString(), card, name, phone);
        return;
    }
    ds->Close();
    ds->SetUpdateTable(QString());
    ds->SetSQL(QStringLiteral("select * from hyk where ppid=:ppid"));
    ds->Param(QStringLiteral("ppid"), Brand());
    if (!card.trimmed().isEmpty()) {
        ds->Add(QStringLiteral(" and kh like :kh escape '\\'"));
        ds->Param(QStringLiteral("kh"), ContainsPattern(card));
    }
    if (!name.trimmed().isEmpty()) {
        ds->Add(QStringLiteral(" and name like :name escape '\\'"));
        ds->Param(QStringLiteral("name"), ContainsPattern(name));
    }
    if (!phone.trimmed().isEmpty()) {
        // One bound value serves both phone columns. The brackets keep the "or" inside the brand
        // condition; without them a match on dh2 would bring in cards of other brands.
        ds->Add(QStringLiteral(" and (dh1 like :dh escape '\\' or dh2 like :dh escape '\\')"));
        ds->Param(QStringLiteral("dh"), ContainsPattern(phone));
    }
    ds->Add(QStringLiteral(" order by kh asc"));
    ds->Open();
}

// Shows just the named cards of the brand. They come sorted by kh, not in the order of `cards`,
// and a number that is not in hyk is left out without an error.
void ShowCards(TADOQuery *ds, const QStringList &cards) {
    ds->Close();
    ds->SetUpdateTable(QString());
    ds->SetSQL(QStringLiteral("select * from hyk where kh in (:cards) and ppid=:ppid order by kh asc"));
    ds->Param(QStringLiteral("cards"), cards);
    ds->Param(QStringLiteral("ppid"), Brand());
    ds->Open();
}

bool AnotherStoresCard(TADOQuery *ds) {
    // The order matters: a closed or empty data set answers false before the fdid field is read.
    // Where BrandReads does not hold, no card counts as another store's.
    if (!ds->Active() || ds->IsEmpty() || !memberdb::BrandReads(ds->Connection())) return false;
    return ds->FieldByName(QStringLiteral("fdid")).AsString().trimmed() != Session().StoreId.trimmed();
}

QStringList Levels() { return memberdb::LevelNames(true); }

// Only sets field values on the current record; it neither inserts nor posts, so the caller puts
// the data set on the new record and saves it. `card` is used for the console alone.
void FillNewCard(TADOQuery *ds, const QString &card, bool console, const QString &firstLevel) {
    const TillSession &s = Session();
    const QDateTime now = qclock::Now();
    // The values are gathered in a map first, so the console branch can add to them before
    // anything reaches the data set.
    QVariantMap v{{QStringLiteral("dh1"), QString()},
                  {QStringLiteral("dh2"), QString()},
                  {QStringLiteral("address"), QString()},
                  {QStringLiteral("password"), QString()},
                  {QStringLiteral("bz"), QString()},
                  {QStringLiteral("xz"), S("普通会员")},
                  {QStringLiteral("jf"), 0},
                  {QStringLiteral("je"), 0},
                  {QStringLiteral("xfrq"), QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()))},
                  {QStringLiteral("pjxf"), 0},
                  {QStringLiteral("xfen"), 0},
                  {QStringLiteral("xfey"), 0},
                  {QStringLiteral("xfez"), 0},
                  {QStringLiteral("xfex"), 0},
                  {QStringLiteral("kkrq"), now.date().toString(QStringLiteral("yyyyMMdd"))},
                  {QStringLiteral("kkr"), s.UserName},
                  {QStringLiteral("fdid"), s.StoreId},
                  {QStringLiteral("fd"), s.StoreName},
                  {QStringLiteral("ppid"), s.BrandId},
                  {QStringLiteral("jffa"), 0},
                  {QStringLiteral("sex"), S("男")},
                  {QStringLiteral("srcn"), S("未知")},
                  {QStringLiteral("zt"), S("正常")},
                  {QStringLiteral("cw"), S("先生")},
                  {QStringLiteral("languages"), S("国语")},
                  {QStringLiteral("backlist"), S("白名单")},
                  {QStringLiteral("hydj"), firstLevel},
                  {QStringLiteral("sry"), QStringLiteral("00")},
                  {QStringLiteral("srr"), QStringLiteral("00")}};
    // The console sets the number, a fixed last day and the opening store. The other branch leaves
    // kh unset.
    if (console) {
        v[QStringLiteral("kh")] = card.trimmed();
        v[QStringLiteral("drqs")] = QStringLiteral("20990101");
        v[QStringLiteral("kkfdid")] = s.StoreId;
        v[QStringLiteral("kkfd")] = s.StoreName;
    } else {
        // Adds 365 days and not a calendar year: a card made on 1 January 2023 gets 20240101, one
        // made on 1 January 2024 gets 20241231, because that year has a leap day.
        v[QStringLiteral("drqs")] = now.date().addDays(365).toString(QStringLiteral("yyyyMMdd"));
    }
    for (auto it = v.begin(); it != v.end(); ++it) ds->SetFieldValue(it.key(), it.value());
}

// The queue row is written on the local connection inside the transaction, and the card is deleted
// through the member connection before the commit. A delete that throws therefore skips Commit.
void DeleteCard(const QString &card, unsigned syncMode) {
    TADOConnection *local = dm->conn, *members = MemberConnection();
    DbTransaction tx(local);
    if (memberadmin::QueuesSettings(syncMode)) memberadmin::Queue(local, QStringLiteral("hyk"), S("删除"), card.trimmed());
    // a store's login on the brand's database deletes its cards through the database
    if (storerows::DeletesThrough(members, QStringLiteral("hyk")))
        storerows::Delete(members, QStringLiteral("hyk"), QStringList{card.trimmed()});
    else members->Execute(QStringLiteral("delete from hyk where kh=:kh"), {{QStringLiteral("kh"), card.trimmed()}});
    tx.Commit();
}

// ---------------------------------------------------------------- import

QString InternetRefusal() { return S("您使用的是互联网数据库，无法导入到互联网的会员表格中。"); }
QString ImportReminder() {
    return S("提醒：被导入的EXCEL表格的格式必须严格按照要求，否则很可能会造成导入失败。导入的数据也必须严格按照格式要求，"
             "否则会造成会员信息错误无法读取。");
}

namespace {

// Accepts ASCII digits only, so full-width digits fail, and so does empty text. That is why
// RuleFault needs no separate test for an empty month, day or date.
bool AllDigits(const QString &t) {
    if (t.isEmpty()) return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}
// Digits with at most one decimal point.
bool IsNumber(const QString &t) {
    bool dot = false, digit = false;
    for (QChar c : t) {
        if (c == QLatin1Char('.')) {
            if (dot) return false;
            dot = true;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = true;
        } else {
            return false;
        }
    }
    return digit;
}

const QString kFailed = QStringLiteral("\r\n") + QString::fromUtf8("导入失败。");

// The columns of the sheet by title; the cells of one row.
struct Row {
    // Both pointers are borrowed: the column map and the sheet's rows must outlive the Row.
    const QHash<QString, int> *cols;
    const QStringList *cells;
    QString operator[](const QString &title) const {
        const auto it = cols->find(title);
        // A missing column is an error of the whole sheet and throws. A row that merely ends early
        // is not: with the title at index 7 and five cells, the value is empty text.
        if (it == cols->end()) throw std::runtime_error(QString::fromUtf8("找不到列：%1").arg(title).toStdString());
        const int i = it.value();
        return i < cells->size() ? cells->at(i).trimmed() : QString();
    }
};

// The first rule of the row that fails, as its message before the line break.
QString RuleFault(const Row &r, bool console) {
    // The rules run from top to bottom and the first fault hides the rest. A missing column throws
    // out of Row instead of giving a message, so the caller needs a try around this.
    const QString card = r[S("卡号")];
    const QString head = S("卡号：") + card + S("数据错误！");
    if (!AllDigits(card)) return head + S("必须为全数字。");
    if (card.size() > 20) return head + S("卡号必须20个字符以内。");
    if (console) {
        const QString store = r[S("开卡分店")];
        // Store names are measured with gbk::Length, unlike the card number, which is all digits
        // by then and can be counted with size().
        if (gbk::Length(store) > 20) return S("开卡分店：") + store + S("数据错误！开卡分店必须20个字符以内。");
        const QString id = r[S("开卡分店ID")];
        if (gbk::Length(id) > 20) return S("开卡分店ID：") + id + S("数据错误！ID必须20个字符以内。");
    }
    if (r[S("姓名")].isEmpty()) return head + S("姓名列不能为空。");
    const QString sex = r[S("性别")];
    if (sex.isEmpty()) return head + S("性别列不能为空。");
    if (sex != S("男") && sex != S("女")) return head + S("性别列只能为男或女。");
    const QString kind = r[S("阳历农历")];
    if (kind.isEmpty()) return head + S("生日阳历农历列不能为空。");
    if (kind != S("阳历") && kind != S("农历") && kind != S("未知")) return head + S("阳历农历列只能为阳历或农历。");
    const QString month = r[S("生日月")];
    if (!AllDigits(month)) return head + S("生日月必须为全数字。");
    // toInt gives 0 for a number too large for an int, so such a month fails the lower bound. "02"
    // passes and is stored as it was typed.
    if (month.toInt() < 1 || month.toInt() > 12) return head + S("生日月必须为1到12之间。");
    const QString day = r[S("生日日")];
    if (!AllDigits(day)) return head + S("生日日必须为全数字。");
    if (day.toInt() < 1 || day.toInt() > 31) return head + S("生日日必须为1到31之间。");
    if (!IsNumber(r[S("余额")])) return head + S("余额必须为全数字。");
    if (!IsNumber(r[S("积分")])) return head + S("积分必须为全数字。");
    const QString expiry = r[S("到期日期")];
    if (expiry.size() != 8) return head + S("到期日期必须为8位数字。");
    if (!AllDigits(expiry)) return head + S("到期日期必须为全数字。");
    const QString opened = r[S("开卡日期")];
    if (opened.size() != 8) return head + S("开卡日期必须为8位数字。");
    if (!AllDigits(opened)) return head + S("开卡日期必须为全数字。");
    return QString();
}

bool BlankRow(const QStringList &cells) {
    for (const QString &c : cells)
        if (!c.trimmed().isEmpty()) return false;
    return true;
}

// Sets only the two texts; the other members keep their defaults, so the caller of ImportSheet
// sees no refresh asked for by a refusal.
ImportOutcome Fail(const QString &message, const QString &caption = QString::fromUtf8("信息")) {
    ImportOutcome o;
    o.message = message;
    o.caption = caption;
    return o;
}

// Rows per insert statement (34 values each).
constexpr int kChunk = 400;

}  // namespace

// The first row of the sheet holds the titles. All checks return before the first write, so a
// refused sheet changes nothing, and `mayAddMoney` is asked only if some card brings a balance or
// points.
ImportOutcome ImportSheet(const SheetRows &sheet, bool console, TADOConnection *local,
                          const std::function<bool()> &mayAddMoney) {
    if (sheet.rows.isEmpty())
        return Fail(S("读取EXCEL文件表名出错，可能EXCEL文件存在问题，请查核。\r\n您也可以尝试重新另存一下该EXCEL文件，再尝试导入操作。"),
                    S("错误"));
    // When a title occurs twice the first column wins, and columns without a title are skipped.
    QHash<QString, int> cols;
    const QStringList &head = sheet.rows.first();
    for (int i = 0; i < head.size(); ++i)
        if (!head[i].trimmed().isEmpty() && !cols.contains(head[i].trimmed())) cols.insert(head[i].trimmed(), i);
    // Holds pointers into `sheet`, which stays unchanged for the whole call, so no cells are
    // copied.
    QVector<const QStringList *> rows;
    for (int i = 1; i < sheet.rows.size(); ++i)
        if (!BlankRow(sheet.rows[i])) rows << &sheet.rows[i];
    const int cardCol = cols.value(S("卡号"), -1);
    const QString sample = S("导入范例");
    auto cardOf = [cardCol](const QStringList *cells) {
        return cardCol >= 0 && cardCol < cells->size() ? cells->at(cardCol).trimmed() : QString();
    };
    const QString checkError = S("检查数据严谨性时发生错误！必须严格按照系统格式要求！\r\n错误原因:");
    if (cardCol < 0) return Fail(checkError + S("找不到列：卡号"));
    // 1. duplicates over every row, empty card numbers and the sample row included
    {
        QSet<QString> seen;
        // Two filled rows that both lack a card number count as duplicates and refuse the sheet,
        // while a single one passes here and is skipped below.
        for (const QStringList *r : rows) {
            const QString c = cardOf(r);
            if (seen.contains(c)) return Fail(S("EXCEL表的卡号列存在重复数据！导入失败。"));
            seen.insert(c);
        }
    }
    // `cards` and `numbers` grow together, so the same index means the same row in both.
    QVector<const QStringList *> cards;
    QStringList numbers;
    for (const QStringList *r : rows) {
        const QString c = cardOf(r);
        if (c.isEmpty() || c == sample) continue;
        cards << r;
        numbers << c;
    }
    // 2. checking pass: cards already known, then the rules, row by row
    QSet<QString> existing;
    try {
        // Asks in lots of 5000 to keep the in-list bounded: 12000 numbers take three queries,
        // starting at 0, 5000 and 10000, and mid() cuts the last one short.
        for (int i = 0; i < numbers.size(); i += 5000) {
            TADOQuery q(local);
            // There is no brand condition, so a number that another brand's card holds in this
            // table also refuses the import.
            q.SetSQL(QStringLiteral("select kh from hyk where kh in (:cards)"));
            q.Param(QStringLiteral("cards"), numbers.mid(i, 5000));
            q.Open();
            for (q.First(); !q.Eof(); q.Next()) existing.insert(q["kh"].AsString().trimmed());
        }
    } catch (const EDatabaseError &e) {
        return Fail(S("发生错误！请重新操作...\r\n错误原因:") + e.Message().trimmed());
    }
    for (const QStringList *cells : cards) {
        const QString card = cardOf(cells);
        // Known numbers and rules are checked together per row, so the message is about the first
        // bad row of the sheet, whichever kind of fault it has.
        if (existing.contains(card)) return Fail(S("系统已经存在卡号：") + card + S("的信息，导入失败。"));
        try {
            const QString fault = RuleFault(Row{&cols, cells}, console);
            if (!fault.isEmpty()) return Fail(fault + kFailed);
        } catch (const std::exception &e) {
            return Fail(checkError + QString::fromUtf8(e.what()).trimmed());
        }
    }
    // 3. balances and points are money: only for a user who may recharge cards
    for (const QStringList *cells : cards) {
        const Row r{&cols, cells};
        if (r[S("余额")].toDouble() != 0 || r[S("积分")].toDouble() != 0) {
            // An empty callback refuses just like a "no". The break below stops at the first card
            // with money, so the user is asked at most once.
            if (!mayAddMoney || !mayAddMoney())
                return Fail(S("卡号：") + cardOf(cells) + S("的余额或积分不为0，只有具有会员充值权限的用户才能导入余额和积分。") + kFailed);
            break;
        }
    }
    // 4. import pass, in one transaction with the movements and the queue rows
    ImportOutcome o;
    // Set before the test for no cards: a sheet with only titles or the sample row ends here
    // without a message, but still asks for a refresh.
    o.refresh = true;
    if (cards.isEmpty()) return o;
    const TillSession &s = Session();
    // Read once, so that all cards, movements and queue rows of one import carry the same time
    // however long it runs. `moment` is that time without its milliseconds.
    const QDateTime now = qclock::Now();
    const QDateTime moment(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()));
    const bool queue = memberadmin::QueuesSettings(s.SyncMode);
    // This list gives both the column names and the order of the marks in each tuple, so the two
    // cannot drift apart. A field added here also needs a value in `v` below.
    QStringList fields = {QStringLiteral("xz"),   QStringLiteral("zt"),        QStringLiteral("kh"),       QStringLiteral("name"),
                          QStringLiteral("cw"),   QStringLiteral("sex"),       QStringLiteral("dh1"),      QStringLiteral("dh2"),
                          QStringLiteral("srcn"), QStringLiteral("sry"),       QStringLiteral("srr"),      QStringLiteral("bz"),
                          QStringLiteral("address"), QStringLiteral("languages"), QStringLiteral("backlist"), QStringLiteral("jf"),
                          QStringLiteral("jffa"), QStringLiteral("je"),        QStringLiteral("hydj"),     QStringLiteral("xfrq"),
                          QStringLiteral("pjxf"), QStringLiteral("xfen"),      QStringLiteral("xfey"),     QStringLiteral("xfez"),
                          QStringLiteral("xfex"), QStringLiteral("password"),  QStringLiteral("drqs"),     QStringLiteral("kkrq"),
                          QStringLiteral("kkr"),  QStringLiteral("fdid"),      QStringLiteral("fd"),       QStringLiteral("ppid")};
    if (console) fields << QStringLiteral("kkfdid") << QStringLiteral("kkfd");
    // card passwords are stored hashed; the slow hashes of a big sheet run on every core
    QVector<QString> passwords(cards.size());
    {
        // hardware_concurrency may return 0 when the count is unknown, and this makes it 1; a
        // machine with 32 threads is held to 16.
        const unsigned workers = qBound(1u, std::thread::hardware_concurrency(), 16u);
        // Each worker draws its next row from this counter, so no row is hashed twice. The vector
        // already has its full size and each worker writes only the slot it drew, which is why no
        // lock is taken.
        std::atomic<int> next{0};
        auto work = [&] {
            for (int i = next++; i < cards.size(); i = next++) {
                // An exception that leaves a thread's function ends the program, so it has to be
                // caught inside the worker.
                try {
                    passwords[i] = members::StoredCardPassword(Row{&cols, cards[i]}[S("密码")]);
                } catch (const std::exception &) {
                    // a missing column fails the import below
                }
            }
        };
        std::vector<std::thread> pool;
        // Starts at 1 because the calling thread runs `work` too; with one worker no thread is
        // created.
        for (unsigned t = 1; t < workers; ++t) pool.emplace_back(work);
        work();
        // The joins must come before `passwords` is read, and destroying a thread that was not
        // joined would end the program.
        for (std::thread &t : pool) t.join();
    }
    try {
        // Spans all the chunks, so a fault in the last one skips the commit for the earlier ones
        // as well.
        DbTransaction tx(local);
        for (int start = 0; start < cards.size(); start += kChunk) {
            // With 900 cards the chunks are 0 to 399, 400 to 799 and 800 to 899.
            const int end = qMin<int>(cards.size(), start + kChunk);
            TADOQuery ins(local);
            ins.Add(QStringLiteral("insert into hyk (") + fields.join(QLatin1Char(',')) + QStringLiteral(") values "));
            QStringList tuples, chunkCards;
            for (int i = start; i < end; ++i) {
                const Row r{&cols, cards[i]};
                // Keeps parameter names apart within one statement. The count restarts with each
                // chunk, which has its own query: row 401 of the second chunk is "r1_", giving
                // names such as "r1_kh".
                const QString p = QStringLiteral("r%1_").arg(i - start);
                QVariantMap v{{QStringLiteral("xz"), S("普通会员")},
                              {QStringLiteral("zt"), r[S("状态")]},
                              {QStringLiteral("kh"), r[S("卡号")]},
                              {QStringLiteral("name"), r[S("姓名")]},
                              {QStringLiteral("cw"), S("先生")},
                              {QStringLiteral("sex"), r[S("性别")]},
                              {QStringLiteral("dh1"), r[S("电话1")]},
                              {QStringLiteral("dh2"), r[S("电话2")]},
                              {QStringLiteral("srcn"), r[S("阳历农历")]},
                              {QStringLiteral("sry"), r[S("生日月")]},
                              {QStringLiteral("srr"), r[S("生日日")]},
                              {QStringLiteral("bz"), QString()},
                              {QStringLiteral("address"), QString()},
                              {QStringLiteral("languages"), S("国语")},
                              {QStringLiteral("backlist"), S("白名单")},
                              {QStringLiteral("jf"), r[S("积分")].toDouble()},
                              {QStringLiteral("je"), r[S("余额")].toDouble()},
                              {QStringLiteral("hydj"), r[S("会员等级")]},
                              {QStringLiteral("xfrq"), moment},
                              {QStringLiteral("pjxf"), 0},
                              {QStringLiteral("xfen"), 0},
                              {QStringLiteral("xfey"), 0},
                              {QStringLiteral("xfez"), 0},
                              {QStringLiteral("xfex"), 0},
                              {QStringLiteral("password"), r[S("密码")].isEmpty() ? QString() : passwords[i]},
                              {QStringLiteral("drqs"), r[S("到期日期")]},
                              {QStringLiteral("kkrq"), r[S("开卡日期")]},
                              {QStringLiteral("kkr"), r[S("开卡人")]},
                              {QStringLiteral("fdid"), s.StoreId},
                              {QStringLiteral("fd"), s.StoreName},
                              {QStringLiteral("ppid"), s.BrandId}};
                const QString jffa = r[S("积分方案")];
                // A blank cell is stored as null and not as 0. The cast in the marks below gives
                // that null, or the cell's text, its integer type.
                v[QStringLiteral("jffa")] = jffa.isEmpty() ? QVariant() : QVariant(jffa);
                if (console) {
                    v[QStringLiteral("kkfdid")] = r[S("开卡分店ID")];
                    v[QStringLiteral("kkfd")] = r[S("开卡分店")];
                }
                QStringList marks;
                for (const QString &f : fields) {
                    const QString name = p + f;
                    if (f == QLatin1String("jffa")) marks << QStringLiteral("cast(:%1 as integer)").arg(name);
                    else marks << QLatin1Char(':') + name;
                    // value() returns an invalid variant for a name that `v` lacks, so a field
                    // without a value raises no error at this point.
                    ins.Param(name, v.value(f));
                }
                tuples << QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
                chunkCards << r[S("卡号")];
            }
            ins.Add(tuples.join(QLatin1Char(',')));
            ins.ExecSQL();
            // every imported balance has its movement, like a recharge has
            QStringList moved;
            {
                TADOQuery mv(local);
                mv.Add(QStringLiteral("insert into hykjl (xz,rqs,sj,kh,name,cw,czkqe,czkye,czkxf,zfs1,zfm1,zfs2,zfm2,czr,dgr,dh,"
                                      "pcname,fdid) values "));
                QStringList values;
                for (int i = start; i < end; ++i) {
                    const Row r{&cols, cards[i]};
                    const double je = r[S("余额")].toDouble();
                    // Cards without a balance get no movement, even when they bring points.
                    if (je == 0) continue;
                    const QString p = QStringLiteral("m%1_").arg(i - start);
                    // arg() replaces all the %1 marks, so the balance is bound once and used
                    // twice: for 50 the tuple carries 0, 50 and 50 in czkqe, czkye and czkxf.
                    values << QStringLiteral("(:xz,:rqs,cast(:at as timestamp(0)),:%1kh,:%1name,:cw,0,:%1je,:%1je,'',0,'',0,:czr,'','',:pc,:fdid)")
                                  .arg(p);
                    mv.Param(p + QStringLiteral("kh"), r[S("卡号")]);
                    mv.Param(p + QStringLiteral("name"), r[S("姓名")]);
                    mv.Param(p + QStringLiteral("je"), je);
                    // Remembers the cards that got a movement, because only these need a queue row
                    // for hykjl further down.
                    moved << r[S("卡号")];
                }
                // If no card of the chunk has a balance, the statement would end after "values"
                // and be invalid SQL, so it is not run.
                if (!values.isEmpty()) {
                    mv.Add(values.join(QLatin1Char(',')));
                    // These values are the same in all the tuples, so they are bound once under
                    // names without the row prefix.
                    mv.Param(QStringLiteral("xz"), S("导入"));
                    mv.Param(QStringLiteral("rqs"), s.BusinessDate.trimmed());
                    mv.Param(QStringLiteral("at"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
                    mv.Param(QStringLiteral("cw"), S("先生"));
                    mv.Param(QStringLiteral("czr"), s.UserName.trimmed());
                    mv.Param(QStringLiteral("pc"), s.TillName.trimmed());
                    mv.Param(QStringLiteral("fdid"), s.StoreId);
                    mv.ExecSQL();
                }
            }
            // The queue rows go through the same connection and transaction as the cards, so they
            // are committed together or not at all. There is one row per card, with the card
            // number in bh.
            if (queue) {
                TADOQuery qu(local);
                qu.Add(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) values "));
                QStringList values;
                for (int i = 0; i < chunkCards.size(); ++i) {
                    values << QStringLiteral("(:t,:cz,'',:k%1,'','',:pc,cast(:at as timestamp(0)),:qr)").arg(i);
                    qu.Param(QStringLiteral("k%1").arg(i), chunkCards[i]);
                }
                qu.Add(values.join(QLatin1Char(',')));
                qu.Param(QStringLiteral("t"), QStringLiteral("hyk"));
                qu.Param(QStringLiteral("cz"), S("添加"));
                qu.Param(QStringLiteral("pc"), s.TillName.trimmed());
                qu.Param(QStringLiteral("at"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
                qu.Param(QStringLiteral("qr"), S("未上传"));
                qu.ExecSQL();
            }
            // The movements are queued as rows of their own, which carry the business date in mc
            // beside the card number in bh. Without the second test a chunk with no balances would
            // build a statement without tuples.
            if (queue && !moved.isEmpty()) {
                TADOQuery qu(local);
                qu.Add(QStringLiteral("insert into DataUpload (TableName,cz,dh,bh,mc,rqs,pcname,jrsj,qr) values "));
                QStringList values;
                for (int i = 0; i < moved.size(); ++i) {
                    values << QStringLiteral("(:t,:cz,'',:k%1,:d,'',:pc,cast(:at as timestamp(0)),:qr)").arg(i);
                    qu.Param(QStringLiteral("k%1").arg(i), moved[i]);
                }
                qu.Add(values.join(QLatin1Char(',')));
                qu.Param(QStringLiteral("t"), QStringLiteral("hykjl"));
                qu.Param(QStringLiteral("cz"), S("添加"));
                qu.Param(QStringLiteral("d"), s.BusinessDate.trimmed());
                qu.Param(QStringLiteral("pc"), s.TillName.trimmed());
                qu.Param(QStringLiteral("at"), now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
                qu.Param(QStringLiteral("qr"), S("未上传"));
                qu.ExecSQL();
            }
        }
        tx.Commit();
    } catch (const std::exception &e) {
        // Built anew instead of reusing `o`, whose refresh flag is already set. The transaction
        // has gone out of scope without its commit by the time this handler runs.
        ImportOutcome f = Fail(S("将EXCEL数据导入数据库时发生错误！必须严格按照系统格式要求！\r\n错误原因:") +
                               QString::fromUtf8(e.what()).trimmed());
        return f;
    }
    // Counts the cards written; blank rows, the sample row and a row without a number are not
    // among them.
    o.inserted = cards.size();
    o.message = S("导入成功。");
    o.caption = S("信息");
    return o;
}

}  // namespace memberpage
