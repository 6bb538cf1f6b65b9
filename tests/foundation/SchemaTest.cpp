#include <gtest/gtest.h>

#include "foundation/DataModules.h"
#include "foundation/Schema.h"
#include "support/TestDb.h"

class SchemaTemplateTest : public DbTest {};

TEST_F(SchemaTemplateTest, TemplateIsAtTheLastVersion) {
    EXPECT_EQ(Scalar(QStringLiteral("select sjkbb from copyright where id='1'")), QStringLiteral("20170403"));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from uddata")), 87);
}

