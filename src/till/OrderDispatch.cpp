// The order command dispatcher behind ExecOrderFunction: the current line,
// the set-meal parent, the caption groups in order, and the common ending
// RefreshOrderSummary. It opens the dialogs of the dining and checkout units,
// so it lives with the ordering screen; the order core reaches it through
// OrderScreens().execOrderFunction, which ConnectOrderScreens fills.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "checkout/CheckoutWindow.h"
#include "data/SettingsRow.h"
#include "data/TillSession.h"
#include "dining/PriceDialog.h"
#include "dining/VariantDialog.h"
#include "dining/VariantAndNotesDialog.h"
#include "dining/SoldOutPrompt.h"
#include "dining/SetMealChoice.h"
#include "dining/TakeawayDelivery.h"
#include "dining/NotesDialog.h"
#include "dining/QuantityDialog.h"
#include "dining/DiscountDialog.h"
#include "data/DataModules.h"
#include "access/Rights.h"
#include "ui/TouchBoxes.h"
#include "ui/GreyLayers.h"
#include "till/OrderingScreen.h"
#include "till/NavigationMenu.h"
#include "ui/WindowRegistry.h"
#include "order/OpenOrder.h"
#include "order/OrderApi.h"
#include "order/OrderCommands.h"
#include "order/OrderFigures.h"
#include "order/OrderScreens.h"
#include "till/OrderDispatch.h"
#include "platform/Modal.h"
#include "printing/Printouts.h"
#include "shared/NumFmt.h"

using namespace ordercmd;
using openorder::LocalQuery;

namespace {

QString S(const char *utf8) { return QString::fromUtf8(utf8); }

// The cast gives null when the window EnsureWindow returns is not a T. The callers below use the
// result without a test, so className must name T itself.
template <class T>
T *Window(const char *className) {
    return qobject_cast<T *>(EnsureWindow(QString::fromLatin1(className)));
}

// zcp.zkfa of the product: true takes no discount and no price change.
bool ExcludedFromDiscount(const QString &bh) {
    LocalQuery q;
    q.SetSQL(QStringLiteral("select zkfa from zcp where bh=:bh"));
    q.Param(QStringLiteral("bh"), bh.trimmed());
    q.Open();
    // A product that zcp does not hold counts as not excluded: true needs a row found with zkfa
    // set.
    return !q.IsEmpty() && q["zkfa"].AsBoolean();
}

QString SettingOf(const QString &column) {
    return ReadSettingsRow(dm->conn, {column}).Text(column);
}

void Info(const QString &text) { MessageBox(nullptr, text, S("信息"), MB_OK | MB_ICONINFORMATION); }

// Rights, exclusion and the member-price rule of a line discount.
bool MayDiscountLine(const CurrentLine &line, const QString &cur) {
    if (cur.trimmed().isEmpty()) return false;
    if (!CheckUserRight(Session().UserNo, S("折扣"))) return false;
    if (ExcludedFromDiscount(line.bh)) {
        Info(NoDiscountText());
        return false;
    }
    // All three conditions must hold for the refusal. With 智能折扣方案 and 会员价不参与其他折扣 set, a line whose
    // hyj reads 会员价 is refused; under any other pair of settings the same line passes.
    if (SettingOf(QStringLiteral("zkfacz")) == S("智能折扣方案") &&
        SettingOf(QStringLiteral("hyjzk")) == S("会员价不参与其他折扣") && line.hyj.trimmed() == S("会员价")) {
        Info(MemberPriceNoDiscountText());
        return false;
    }
    return true;
}

bool DiscountCommand(const QString &caption, const CurrentLine &line, const QString &cur) {
    Tzk *w = Window<Tzk>("Tzk");
    if (caption == S("全单折扣")) {
        // In 中餐模式 with an empty OrderFlow no current line is needed for the whole-order discount.
        // In all other cases an empty cur ends the command here.
        const bool tableOrder = Session().ServiceMode == S("中餐模式") && Session().OrderFlow.isEmpty();
        if (!tableOrder && cur.trimmed().isEmpty()) return false;
        if (!CheckUserRight(Session().UserNo, S("折扣"))) return false;
        w->SetScope(S("全单折扣"));
        background->show();
        w->discountedName->setText(S("全单折扣"));
        w->ShowModal();
        return true;
    }
    if (!MayDiscountLine(line, cur)) return false;
    if (caption == S("单品折扣")) w->SetScope(S("单品折扣"));
    background->show();
    w->discountedName->setText(line.mc);
    w->ShowModal();
    return true;
}

bool PriceCommand(const CurrentLine &line, const QString &cur) {
    if (cur.trimmed().isEmpty()) return false;
    if (!CheckUserRight(Session().UserNo, S("修改单价"))) return false;
    if (ExcludedFromDiscount(line.bh)) {
        Info(NoPriceChangeText());
        return false;
    }
    background->show();
    Window<Tgdj>("Tgdj")->ShowModal();
    return true;
}

bool NotesCommand(const CurrentLine &line, const QString &cur) {
    if (cur.trimmed().isEmpty()) return false;
    Tzf *w = Window<Tzf>("Tzf");
    // Cleared first, so that entries from an earlier opening of the same window do not pile up.
    // Index 0 is the current line, index 1 所有商品, and the dialog starts on the line.
    w->lineChoice->clear();
    w->lineChoice->addItem(line.mc);
    w->lineChoice->addItem(S("所有商品"));
    w->lineChoice->setCurrentIndex(0);
    background->show();
    w->ShowModal();
    return true;
}

bool SpecCommand(const CurrentLine &line, const QString &cur) {
    if (cur.trimmed().isEmpty()) return false;
    if (line.ggfs == S("多种规格")) {
        Tgg *w = Window<Tgg>("Tgg");
        w->LineSx = cur.trimmed();
        background->show();
        w->ShowModal();
    } else if (line.ggfs == S("大中小规格")) {
        // This goes back into RunOrderFunction with another caption. A successful inner run ends
        // with its own RefreshOrderSummary, then the outer run refreshes once more under its own
        // caption. A line with neither kind of ggfs opens nothing but still returns true.
        ExecOrderFunction(S("大中小"));
    }
    return true;
}

bool NavigationCommand() {
    RunNavigationCommand();
    return true;
}

}  // namespace

bool RunOrderFunction(const QString &captionIn) {
    QString caption = captionIn;
    QString cur = CurrentLineNo().trimmed();
    static const QStringList own = {S("做法"), S("做法说明"), S("备注"), S("堂食"), S("打包"), S("堂食/打包"),
                                    S("销售方式"), S("转名"), S("多名称"), S("多名称转换")};
    // Captions in own act on the chosen line itself, all others on the line ParentLineNo gives.
    // For an item inside a set meal, 做法 therefore touches that item while 删除 takes the meal it
    // belongs to. A new command for single items must be added to own.
    if (!own.contains(caption)) cur = ParentLineNo(cur);
    // Read after cur is settled, so that line and cur describe the same order line in the cases
    // below.
    CurrentLine line = ReadLine(cur);

    bool ok = true;
    switch (GroupOf(caption)) {
    case kQuantity:
        if (!line.Found()) return false;
        background->show();
        ShowQuantityDialog(cur.trimmed(), QString());
        break;
    case kAddOne: ok = AddOnePortion(line); break;
    // The caption goes in by address so that RemoveOnePortion can replace it; RefreshOrderSummary
    // then gets the new text. This is why caption is a copy of captionIn.
    case kRemoveOne: ok = RemoveOnePortion(line, cur, &caption); break;
    case kDeleteLine: ok = DeleteLine(line, cur); break;
    // The chosen line is read anew here, since cur may have moved to the parent.
    case kDeleteOrder: ok = DeleteWholeOrder(CurrentLineNo()); break;
    case kSize: ok = SwitchSize(line, cur); break;
    case kDiscount: ok = DiscountCommand(caption, line, cur); break;
    case kPrice: ok = PriceCommand(line, cur); break;
    case kNavigation: ok = NavigationCommand(); break;
    case kNotes: ok = NotesCommand(line, cur); break;
    case kSpec: ok = SpecCommand(line, cur); break;
    case kSaleMode: ok = SwitchSaleMode(line, cur); break;
    case kOrderSaleMode: ok = SetOrderSaleMode(caption); break;
    case kRename: ok = NextName(line); break;
    case kCheckout: ok = RunCheckoutCommand(caption); break;
    case kSuspend:
    case kSoldOut:
    case kRefund:
    case kReverse:
    case kTables:
    case kMember:
    case kBillQuery:
    case kExpenses:
        ok = RunConnectedCommand(GroupOf(caption), caption);
        break;
    default: break;
    }
    // False also skips the refresh, so a command that has changed the order must return true.
    if (!ok) return false;
    RefreshOrderSummary(caption);
    return true;
}

void ConnectOrderScreens(Tqt *main) {
    OrderScreenHooks &h = OrderScreens();
    // The lambdas keep the bare pointer main, so the main window must outlive every use of these
    // hooks.
    h.reloadProductPage = [main](int pageMode) { main->LoadProductPage(pageMode); };
    h.reloadOrderLinesPage = [main](int pageMode) { main->LoadOrderLinesPage(pageMode); };
    h.showEmptyOrderLinesPage = [main] { main->LoadOrderLinesPage(3, true); };
    // The text of the label cpsx is the store of the current line number: this hook reads it and
    // setCurrentLine writes it.
    h.currentLine = [main] { return main->cpsx->text(); };
    h.setCurrentLine = [main](const QString &sx) { main->cpsx->setText(sx); };
    h.clearCode = [main] { main->codeBox->clear(); };
    h.hideLastBill = [main] { main->lastBill->hide(); };
    h.startModeSwitch = [main] { main->modeSwitchTimer->start(); };
    h.showSoldOut = &Tgqts::ShowSoldOut;
    h.chooseSetMealItem = &Ttaocan::ChooseItem;
    h.chooseSpec = &Tggzf::ChooseSpec;
    h.showQuantity = &ShowQuantityDialog;
    h.execOrderFunction = &RunOrderFunction;
    // jz is looked up when a kind is chosen, not now, so it need not be ready when the hooks are
    // filled.
    TakeawaySaleKindTarget() = [](const QString &kind) { jz->SaleKind = kind; };
    OpenOrderReductionSource() = &CalcFullReduction;
}
