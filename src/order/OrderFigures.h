#pragma once
// The figures of the open order (this till, this business date, "未落单"):
// totals, counts, discount, the combination saving and the full reduction;
// the labels that show them, the pole display, the member panel, the cooking
// notes of lines and the merging of equal lines.
#include <QString>

// Number of lines of the open order.
// Database failures reach the caller.
int OpenOrderLines();
// Number of portions (sum of fs; 0 without lines). Failures reach the caller.
int GetOrderQty();
// Reprices, reruns the discount engine and returns the payable total:
// sum(jg) + sum(js) + sum(dbjs) - the combination saving (0 without lines).
// Sends the total to the pole display unless Session().DisplayPort is "无顾显屏".
// A failing read gives 0 and leaves the display alone. `discountTotal`, when
// given, receives what GetDiscountTotal would return, from the same read.
double RefreshOrderTotal(double *discountTotal = nullptr);
// The payable total and the discount figure (combination saving +
// GetDiscountTotal) of the open order as the refresh computes them, prices
// and rates brought up to date, whichever screen shows the order; the pole
// display and the screens are left alone. A failing read gives 0 for both.
struct OrderTotals {
    double total = 0;
    double discount = 0;
};
OrderTotals ComputeOrderTotals();
// Explicit discounts (sum of zke) plus the member-price reductions
// (dj3 - dj) x sl. Failures are swallowed (what was summed stays).
double GetDiscountTotal();

// Callers' old choice of how the supermarket total reads; it is ignored: the
// supermarket screen shows its total with two decimals after every change.
enum class TotalFormat { Shortest, TwoDecimals };

// The figures on the screen in use: line count, total and discount (saving +
// GetDiscountTotal) on the ordering screen, or count, portions, total and
// discount on the supermarket screen; then MirrorSecondScreen.
void WriteOrderFigures(TotalFormat format = TotalFormat::Shortest);
// WriteOrderFigures, then the ordering screen's order grid reloaded and
// positioned on its last line.
void RefreshOrderSummary(TotalFormat format = TotalFormat::Shortest);
// What RefreshOrderSummary shows for an order known to have no lines (it
// was just settled): the figures, the order grid and the order-line page,
// without reading the order again.
void ShowEmptyOrder();
// The list of the supermarket screen (dm->shopOrderLines) reopened on the
// top-level open lines of this till (set-meal components left out), standing
// on the line of product `locateName`, or on the last line when it is empty.
void ReopenSupermarketLines(const QString &locateName = QString());

// Copies the figures onto the customer's second screen when it is in use.
void MirrorSecondScreen();
// Fills (or clears, without a card) the member panel from Session().MemberCardNo,
// then MirrorSecondScreen. Database failures reach the caller.
void ShowMemberInfo();

// Adds one cooking note to line `sx` of the open order: a note named in zfsm
// with its surcharge x quantity, anything else as a free note ("9000").
// `bulk`: part of a batch; the notes grid (dm->orderLineNotes) is not reloaded.
void AddCpzfsm(const QString &note, const QString &sx, int quantity, bool bulk);

// The full-reduction promotion of the open order (tiers of yxsz stacked from
// the highest threshold down). 0 when nothing applies.
double CalcFullReduction();

// The A+B combination saving of the open order; sets Session().ComboMatchText when
// at least one plan pairs. 0 when nothing pairs.
double CalcComboSetDiscount();

// Folds equal lines of the open order (same name, size, notes, kitchen state,
// sale kind and rate) into the product's first ordinary line, then refreshes
// the figures. Failures show the error box.
void MergeSameCpLines();
// The same for the lines named `name` only, without the refresh (the caller
// refreshes once); `mayBeSetMeal` false when the caller knows no set meal has
// that name. False after the error box.
bool MergeSameCpLinesOf(const QString &name, bool mayBeSetMeal = true);

// The pole display: opens Session().DisplayPort at start-up (clear, and "0.00" when
// set.ini [szqt] gxpqp is "清屏显零"), and releases it at exit.
void OpenPoleDisplay();
void ClosePoleDisplay();
// True when a pole display is configured (Session().DisplayPort is not "无顾显屏").
bool PoleDisplayOn();
// Clears the display; with gxpqp "清屏显零" then shows "0.00".
void PoleClearToIdle();
