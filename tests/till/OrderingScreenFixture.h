/*
 * Gives the ordering screen tests a known starting point and short ways to fill it. SetUp empties
 * the product, category and order tables and resets the settings, session fields and labels that
 * the page loaders depend on. The Add helpers then write rows with defaults that a test can
 * override column by column. They touch only the database, so a test has to call a loader before
 * TileNames or RowNumbers can show the new rows.
 */
#pragma once
// A catalogue and open orders for the ordering screen tests.
#include <QBuffer>
#include <QImage>
#include <QVariantMap>

#include "till/OrderingScreen.h"
#include "data/TillSession.h"
#include "support/TestDb.h"

class OrderingScreenTest : public DbTest {
protected:
    // DbTest::SetUp comes first because the statements after it need the database. The row 全部
    // stays in bm, since the first category button is made from it.
    void SetUp() override {
        DbTest::SetUp();
        Exec(QStringLiteral("delete from zcp"));
        Exec(QStringLiteral("delete from bm where bm<>:all"), {{QStringLiteral("all"), QStringLiteral("全部")}});
        Exec(QStringLiteral("delete from cp"));
        Setting(QStringLiteral("zcpxs"), QStringLiteral("无图片版"));
        Setting(QStringLiteral("zcpgqxs"), QStringLiteral("菜单显示已沽清的商品"));
        Setting(QStringLiteral("t9cx"), QStringLiteral("模糊查询"));
        Session().MemberCardNo.clear();
        Session().ProductPageMode.clear();
        Session().OrderFlow.clear();
        qt->lbm->setText(QStringLiteral("全部"));
        qt->cpsx->clear();
        // With signals on, emptying the box would count as typing and reload the page in the
        // middle of the reset.
        qt->codeBox->blockSignals(true);
        qt->codeBox->clear();
        qt->codeBox->blockSignals(false);
        // The page labels hold the current page number that the loaders go by, so a number left
        // from an earlier test would change what "next" or "reload" does.
        for (QLabel *l : {qt->lbmym, qt->lzcpym, qt->lcpym}) l->setText(QStringLiteral("1"));
    }

    // A column name cannot be bound as a parameter, so it is joined into the statement and must be
    // a plain column of setall; the value is bound.
    void Setting(const QString &column, const QString &value) {
        Exec(QStringLiteral("update setall set ") + column + QStringLiteral("=:v where id=:id"),
             {{QStringLiteral("v"), value}, {QStringLiteral("id"), QStringLiteral("1")}});
    }

    void AddCategory(const QString &bh, const QString &name) {
        Exec(QStringLiteral("insert into bm (bh,bm) values (:bh,:bm)"),
             {{QStringLiteral("bh"), bh}, {QStringLiteral("bm"), name}});
    }

    // A product; extra columns (jgv, gq, jxc, kc, dw, photo, t9num, tmt9num...) by name.
    void AddProduct(const QString &id, const QString &bh, const QString &mc, const QString &bm, double jg,
                    const QVariantMap &extra = {}) {
        // The default barcode is derived from bh, so products with different codes do not share
        // one: bh 000002 gives code000002.
        QVariantMap v{{QStringLiteral("id"), id},          {QStringLiteral("bh"), bh},
                      {QStringLiteral("mc"), mc},          {QStringLiteral("bm"), bm},
                      {QStringLiteral("jg"), jg},          {QStringLiteral("tm"), QStringLiteral("code") + bh},
                      {QStringLiteral("dw"), QStringLiteral("份")}};
        // Entries of extra are applied last. A known key replaces the default, and a new key adds
        // a column to the insert.
        for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
        // The map returns its keys in one fixed order, so columns and placeholders match, and
        // since each placeholder is named after its column the map itself serves as the list of
        // bound values.
        QStringList cols = v.keys();
        QStringList params;
        for (const QString &c : cols) params << QStringLiteral(":") + c;
        Exec(QStringLiteral("insert into zcp (") + cols.join(QLatin1Char(',')) + QStringLiteral(") values (") +
                 params.join(QLatin1Char(',')) + QStringLiteral(")"),
             v);
    }

    // An order line of this till's open order unless extra says otherwise.
    void AddLine(const QString &sx, const QString &mc, double sl, double jg, const QVariantMap &extra = {}) {
        QVariantMap v{{QStringLiteral("id"), QStringLiteral("L") + sx + mc + extra.value(QStringLiteral("pcname")).toString() +
                                                  extra.value(QStringLiteral("qr")).toString() +
                                                  extra.value(QStringLiteral("rqs")).toString()},
                      {QStringLiteral("sx"), sx},
                      {QStringLiteral("mc"), mc},
                      {QStringLiteral("sl"), sl},
                      {QStringLiteral("jg"), jg},
                      {QStringLiteral("qr"), QStringLiteral("未落单")},
                      {QStringLiteral("pcname"), Session().TillName},
                      {QStringLiteral("rqs"), Session().BusinessDate},
                      {QStringLiteral("xsfs"), QStringLiteral("堂食")},
                      {QStringLiteral("taocan"), QString()},
                      {QStringLiteral("zcsc"), QStringLiteral("未送厨")}};
        for (auto it = extra.begin(); it != extra.end(); ++it) v[it.key()] = it.value();
        QStringList cols = v.keys();
        QStringList params;
        for (const QString &c : cols) params << QStringLiteral(":") + c;
        Exec(QStringLiteral("insert into cp (") + cols.join(QLatin1Char(',')) + QStringLiteral(") values (") +
                 params.join(QLatin1Char(',')) + QStringLiteral(")"),
             v);
    }

    // JPEG is lossy and the quality is 60, so a test compares the colour within limits and not
    // exactly.
    static QByteArray Jpeg(const QColor &colour) {
        QImage img(158, 89, QImage::Format_RGB32);
        img.fill(colour);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPEG", 60);
        return bytes;
    }

    // Names on the visible tiles of the current page, in tile order.
    QStringList TileNames() const {
        QStringList names;
        // isHidden reports what was set on the widget itself, so it works even when the main
        // window is not shown, where isVisible would be false throughout.
        const bool pictures = !qt->pictureTiles->isHidden();
        const int size = pictures ? 12 : 18;
        for (int k = 1; k <= size; ++k) {
            QFrame *tile = pictures ? static_cast<QFrame *>(qt->tpzcp[k]) : qt->pzcp[k];
            QLabel *name = pictures ? qt->tlcpmc[k] : qt->lcpmc[k];
            // Hidden tiles are skipped without leaving a gap, so an index in the result is a tile
            // number only while the visible tiles are the first ones.
            if (!tile->isHidden()) names << name->text();
        }
        return names;
    }

    // Line numbers of the visible order rows.
    QStringList RowNumbers() const {
        // The rows are numbered from 1 to 9, one page of the order list, and a hidden row is left
        // out even if its label still holds text.
        QStringList sx;
        for (int k = 1; k <= 9; ++k)
            if (!qt->psp[k]->isHidden()) sx << qt->ssx[k]->text();
        return sx;
    }
};
