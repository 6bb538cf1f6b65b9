#pragma once
#include <QLabel>

#include "ui/LazyWindow.h"
#include "ui/TForm.h"

// The splash shown while the windows are created and the start-up runs.
class Tsplash : public TForm {
    Q_OBJECT
public:
    explicit Tsplash(QWidget *parent = nullptr);
    QWidget *surface;
    QLabel *logo;
    QLabel *status;  // status text
    // Sets the status text and repaints at once.
    void SetStatus(const QString &text);

protected:
    void mousePressEvent(QMouseEvent *e) override;
};

inline constexpr LazyWindow<Tsplash> splash{};
