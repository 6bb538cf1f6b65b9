/*
 * Checks process lookup by name against a substituted list, and Windows path and computer name
 * lookups steered by environment variables, with each substitution undone at the end because the
 * whole test program shares it.
 */
#include <gtest/gtest.h>

#include "platform/System.h"

TEST(System, IsProcessRunningRules) {
    const QStringList procs{QStringLiteral("bash"), QStringLiteral("MyLiteSQLTool.exe"), QStringLiteral("LiteSQL")};
    sys::SetProcessNamesForTest(&procs);
    struct Case { const char *name; bool exact; bool want; };
    // Without exact, a case-sensitive part of a name is enough: "Tool" is found in
    // "MyLiteSQLTool.exe", while "litesql" matches nothing. With exact the whole name must match,
    // outer spaces ignored.
    const Case cases[] = {
        {"LiteSQL", false, true}, {"LiteSQL", true, true}, {" LiteSQL ", true, true},
        {"litesql", false, false}, {"Tool", false, true}, {"Tool", true, false}, {"nginx", false, false},
    };
    for (const Case &c : cases) EXPECT_EQ(sys::IsProcessRunning(QString::fromLatin1(c.name), c.exact), c.want) << c.name;
    const QStringList only{QStringLiteral("litesql.exe")};
    sys::SetProcessNamesForTest(&only);
    EXPECT_FALSE(sys::IsProcessRunning(QStringLiteral("LiteSQL"), false));
    sys::SetProcessNamesForTest(nullptr);
    EXPECT_FALSE(sys::ProcessNames().isEmpty());  // the real /proc
}

TEST(System, WindowsPathsMapToTheDataRoot) {
    qputenv("QUILLA_DATA_ROOT", "/srv/quilla-data");
    EXPECT_EQ(sys::MapWindowsPath(QStringLiteral("D:\\DATA\\exDATA\\kvo20261212.bak")), QStringLiteral("/srv/quilla-data/DATA/exDATA/kvo20261212.bak"));
    qunsetenv("QUILLA_DATA_ROOT");
    qputenv("QUILLA_COMPUTERNAME", "KASSE-01");
    EXPECT_EQ(sys::ComputerName(), QStringLiteral("KASSE-01"));
    qunsetenv("QUILLA_COMPUTERNAME");
}
