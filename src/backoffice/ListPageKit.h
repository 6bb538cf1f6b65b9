#pragma once
// The frame of the back office's list pages (products, categories, notes,
// members): a filter row on top, a read-only grid, a row of action buttons
// under it, the page's message boxes, and which twin the page serves.
#include <QPushButton>
#include <QTableView>
#include <QVector>
#include <functional>

#include "backoffice/BackOfficePages.h"

class TADOQuery;

class ListPage : public BackOfficePage {
    Q_OBJECT
public:
    ListPage(TBackOfficeShell *shell, const QString &title, const QString &video);
    // The page serves the console (Tszzx), not the restaurant back office (Tszz).
    bool Console() const { return m_console; }

    // "信息" information; "错误" warning; "敬告" yes/no with the question
    // icon and No preselected (true on Yes).
    void Info(const QString &text);
    void Error(const QString &text);
    bool Ask(const QString &text);
    // Runs `f` under the handler guard of the page.
    void Run(const std::function<void()> &f);

protected:
    // An action button of the bottom row, clicked through the guard.
    QPushButton *AddAction(const QString &name, const QString &caption, std::function<void()> click);
    // The grid that fills the page between the filter row and the buttons.
    QTableView *MakeGrid(const QString &name);
    void resizeEvent(QResizeEvent *e) override;
    // Places the grid and the buttons in the body.
    virtual void Relayout();
    // Height of the filter row above the grid (0: none).
    int m_filterHeight = 52;
    QTableView *m_grid = nullptr;
    QVector<QPushButton *> m_actions;

private:
    bool m_console;
};

// Column widths of a grid, kept when its model is reset (each reload).
void KeepColumnWidths(QTableView *grid, const QVector<int> &widths);
// The grid's current row of `ds`, trimmed (empty when the list is empty).
QString CurrentText(TADOQuery *ds, const QString &field);
// Selects the row whose `field` equals `value` (trimmed) in `ds`.
void SelectRow(TADOQuery *ds, const QString &field, const QString &value);
