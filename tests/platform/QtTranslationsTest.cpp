// Qt's own dialogs (file, colour and font dialogs, standard buttons) speak
// Chinese once the program has loaded Qt's translations.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/Application.h"

namespace {
QStringList Labels(const QWidget &w) {
    QStringList out;
    for (const QLabel *l : w.findChildren<QLabel *>()) out << l->text();
    return out;
}
}  // namespace

TEST(QtTranslations, QtsOwnDialogsSpeakChinese) {
    ASSERT_TRUE(app::LoadQtTranslations());
    EXPECT_TRUE(app::LoadQtTranslations());  // a second call installs nothing more

    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open | QDialogButtonBox::Save);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    EXPECT_EQ(box.button(QDialogButtonBox::Open)->text(), QStringLiteral("打开"));
    EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));

    // The exports' and imports' file dialog (Qt's own, as the till shows it).
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setAcceptMode(QFileDialog::AcceptSave);
    EXPECT_TRUE(Labels(files).contains(QStringLiteral("查找范围："))) << Labels(files).join('|').toStdString();
    EXPECT_TRUE(Labels(files).contains(QStringLiteral("文件类型：")));

    QColorDialog colours;
    colours.setOption(QColorDialog::DontUseNativeDialog);
    EXPECT_EQ(colours.windowTitle(), QStringLiteral("选择颜色"));
    EXPECT_TRUE(Labels(colours).contains(QStringLiteral("基本颜色(&B)")));

    QFontDialog fonts;
    fonts.setOption(QFontDialog::DontUseNativeDialog);
    EXPECT_EQ(fonts.windowTitle(), QStringLiteral("选择字体"));
}
