/*
 * Holds the credits text of the about box and shows it in an information box.
 */
#include "till/DeveloperInfo.h"

#include "platform/Modal.h"

QString DeveloperInfoText() {
    return QStringLiteral("Quilla收银系统--快餐、酒楼、超市三合一\r\n自由软件，按 GPL-3.0-or-later 许可发布。");
}

void ShowDeveloperInfo() {
    MessageBox(nullptr, DeveloperInfoText(), QStringLiteral("信息"), MB_OK | MB_ICONINFORMATION);
}
