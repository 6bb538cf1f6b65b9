#pragma once
// An open order on till POS1 run through the order commands and the
// order-line dialogs: the logged-in user 0001 holds every right, the cursor
// of the order grid is set by hand, and the main window starts clean.
#include <QLabel>
#include <QString>
#include <ostream>

#include "access/Rights.h"
#include "data/TillSession.h"
#include "till/OrderingScreen.h"
#include "order/OrderCommands.h"
#include "order/OrderFixture.h"


class CommandTest : public OrderTest {
protected:
    void SetUp() override {
        OrderTest::SetUp();
        Exec(QStringLiteral("delete from kcuser where bh='0001'"));
        Exec(QStringLiteral("insert into kcuser (bh, username, password, ygjb) values ('0001', '管理员', '', '总经理')"));
        for (const RightDef &r : RightsTable())
            if (!r.prohibition) Exec(QStringLiteral("update kcuser set %1=1 where bh='0001'").arg(r.column));
        Session().MemberCardNo.clear();
        Session().CurrentTable.clear();
        Session().OrderFlow.clear();
        Session().ServiceMode = QStringLiteral("快餐模式");
        Session().ShopMode = QStringLiteral("餐饮模式");
        Session().TakeawaySurcharge = 0;
        qt->cpsx->clear();
        for (int g : {ordercmd::kSuspend, ordercmd::kSoldOut, ordercmd::kRefund, ordercmd::kReverse, ordercmd::kTables,
                      ordercmd::kMember, ordercmd::kBillQuery, ordercmd::kExpenses})
            ordercmd::ConnectCommand(g, nullptr);
    }
    // The line under the order grid's cursor.
    void Cursor(const QString &sx) { qt->cpsx->setText(sx); }
    void Refuse(const QString &operation) {
        Exec(QStringLiteral("update kcuser set %1=0 where bh='0001'").arg(FindRight(operation)->column));
    }
    int Notes(const QString &sx) {
        return Count(QStringLiteral("select count(*) from cpzfsm where sx=:sx and qr='未落单' and pcname='POS1'"),
                     {{"sx", sx}});
    }
    void Note(const QString &sx, const QString &bh, const QString &zf, const QString &zfsx = QStringLiteral("01"),
              double zfje = 0) {
        Exec(QStringLiteral("insert into cpzfsm (sx,bh,zfsx,zf,zfje,zfsl,qr,pcname,rqs) "
                            "values (:sx,:bh,:zfsx,:zf,:zfje,1,'未落单','POS1','20261212')"),
             {{"sx", sx}, {"bh", bh}, {"zfsx", zfsx}, {"zf", zf}, {"zfje", zfje}});
    }
    // Set meal "01" (T01 双人套餐 at 30, `sets` portions) with its component
    // "02" (可乐, 2 per set at 3 each), written as adding the set meal writes it.
    void SetMeal(double sets = 1) {
        Product(QStringLiteral("T01"), QStringLiteral("双人套餐"), 30, {{"taocan", QStringLiteral("套餐")}});
        Product(QStringLiteral("C01"), QStringLiteral("可乐"), 5);
        Exec(QStringLiteral("insert into taocan (zbh,zmc,cbh,cmc,xh,sl,dj) values ('T01','双人套餐','C01','可乐','01',2,3)"));
        Line(QStringLiteral("01"), QStringLiteral("T01"), QStringLiteral("双人套餐"), 30,
             {{"sl", sets}, {"fs", int(sets)}});
        Line(QStringLiteral("02"), QStringLiteral("C01"), QStringLiteral("配可乐"), 3,
             {{"sl", 2 * sets}, {"fs", int(2 * sets)}, {"taocan", QStringLiteral("01")}, {"jg", 6 * sets}});
    }
};
