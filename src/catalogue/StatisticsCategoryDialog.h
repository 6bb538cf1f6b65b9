#pragma once
// The statistics-category dialog "统计部门分类设置": Tszbm on tjbm.
#include "catalogue/CategoryDialog.h"
#include "ui/LazyWindow.h"

class Tsztjbm : public TCategoryDialog {
    Q_OBJECT
public:
    Tsztjbm();
};

inline constexpr LazyWindow<Tsztjbm> sztjbm{};
