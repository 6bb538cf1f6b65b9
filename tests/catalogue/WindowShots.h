#pragma once
// Helpers of the catalogue's window tests: pictures of the windows and the
// texts of the message boxes a script answered.
#include <QApplication>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include "support/ModalScript.h"
#include "support/ScreenDir.h"

// Saves a picture of `w` as <name>.png in the screen folder.
inline void Grab(QWidget *w, const QString &name) {
    QApplication::processEvents();
    const QImage img = w->grab().toImage();
    ASSERT_FALSE(img.isNull());
    EXPECT_TRUE(img.save(ScreenDir() + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

// The texts of the message boxes shown (windows have none).
inline QStringList Boxes(const ModalScript &script) {
    QStringList out;
    for (const QString &t : script.Texts())
        if (!t.isEmpty()) out << t;
    return out;
}
