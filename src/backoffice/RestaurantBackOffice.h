#pragma once
// The restaurant back office "设置": products, marketing, members, business,
// system and device settings on six main pages, opened by the navigation
// window on its product or member page.
#include "backoffice/BackOfficeShell.h"
#include "ui/LazyWindow.h"

class BusinessPage;
class DiscountPage;
class StoreInfoPage;
class AdvancedSystemPage;
class PrintingPage;

// "设置中心": the restaurant back office.
class Tszz : public TBackOfficeShell {
    Q_OBJECT
public:
    explicit Tszz(QWidget *parent = nullptr);
    void FormShow() override;
    void FormClose() override;

    BusinessPage *Business() const;
    DiscountPage *Discount() const;
    StoreInfoPage *StoreInfo() const;
    AdvancedSystemPage *Advanced() const;
    PrintingPage *Printing() const;
};

inline constexpr LazyWindow<Tszz> szz{};
