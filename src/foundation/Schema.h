#pragma once
// Schema creation and upgrade.
class TADOConnection;
class Tqt;

// Brings an empty or older database to the current schema without any
// window (used by the test template and by installers). Returns false on failure.
bool BuildSchema(TADOConnection *conn, const char *tillName = "POS1");
