#pragma once
// A database with the seeded catalogue and helpers to open a product row in
// insert or edit state the way the back office does before the editor.
#include <QVariantMap>

#include "catalogue/ProductStore.h"
#include "data/DataModules.h"
#include "data/TillSession.h"
#include "support/TestDb.h"

inline QString U(const char *utf8) { return QString::fromUtf8(utf8); }

class CatalogueDb : public DbTest {
protected:
    void SetUp() override {
        DbTest::SetUp();
        GrantSessionUserEveryRight();  // the editors check the user's right where they write
    }
    // The editor's values of a plain product.
    static productstore::ProductValues Plain(const QString &tm, const QString &mc) {
        productstore::ProductValues v;
        v.tm = tm;
        v.mc = mc;
        v.py = U("X");
        v.dw = U("份");
        v.bm = U("饭食");
        v.tjbm1 = U("厨部");
        v.ggfs = U("常规规格");
        v.mrgg = U("中");
        v.jg = U("12");
        v.mrzk = U("100");
        return v;
    }
    // A new row on `ds` ("select * from zcp ...") filled like the editor's
    // controls would, then saved.
    productstore::SaveResult AddProduct(TADOQuery *ds, productstore::ProductValues v, const TillSession &s = Session()) {
        if (!ds->Active()) ds->Open();
        ds->Append();
        Fill(ds, v);
        productstore::SaveInput in;
        in.values = v;
        return productstore::Save(ds, in, s);
    }
    // Puts product `bh` of `ds` into edit state, renames it and saves.
    productstore::SaveResult EditProduct(TADOQuery *ds, const QString &bh, const QString &newName) {
        if (!ds->Active()) ds->Open();
        EXPECT_TRUE(ds->Locate(QStringLiteral("bh"), bh));
        productstore::SaveInput in;
        in.oldCode = bh;
        in.oldBarcode = ds->FieldByName(QStringLiteral("tm")).AsString().trimmed();
        in.oldName = ds->FieldByName(QStringLiteral("mc")).AsString().trimmed();
        ds->Edit();
        productstore::ProductValues v = Plain(in.oldBarcode, newName);
        v.bh = bh;
        v.bm = ds->FieldByName(QStringLiteral("bm")).AsString().trimmed();
        Fill(ds, v);
        in.values = v;
        return productstore::Save(ds, in, Session());
    }
    static void Fill(TADOQuery *ds, const productstore::ProductValues &v) {
        ds->SetFieldValue(QStringLiteral("tm"), v.tm);
        ds->SetFieldValue(QStringLiteral("mc"), v.mc);
        ds->SetFieldValue(QStringLiteral("dw"), v.dw);
        ds->SetFieldValue(QStringLiteral("bm"), v.bm);
        ds->SetFieldValue(QStringLiteral("tjbm1"), v.tjbm1);
        ds->SetFieldValue(QStringLiteral("ggfs"), v.ggfs);
        ds->SetFieldValue(QStringLiteral("mrgg"), v.mrgg);
        ds->SetFieldValue(QStringLiteral("jg"), v.jg.toDouble());
        ds->SetFieldValue(QStringLiteral("mrzk"), v.mrzk.toDouble());
    }
    int QueueRows(const QString &table, const QString &cz) {
        return Count(QStringLiteral("select count(*) from DataUpload where TableName=:t and cz=:cz"),
                     {{"t", table}, {"cz", cz}});
    }
};
