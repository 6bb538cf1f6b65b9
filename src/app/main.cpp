// Quilla POS: one till.
#include <QApplication>
#include <QFontDatabase>

#include "foundation/Application.h"
#include "foundation/DataModules.h"
#include "foundation/Uqt.h"
#include "foundation/Usplash.h"

namespace {

// The windows in their creation order. Tqt is created first (its create
// handler runs the start checks); the splash shows after the twelfth.
struct WindowEntry {
    const char *className;
    void (*create)();
};

void CreateQt() {
    qt = new Tqt;
    qt->FormCreate();
}
void CreateSplash() {
    splash = new Tsplash;
    splash->show();
    splash->repaint();
    splash->SetStatus(QStringLiteral("系统正在初始化..."));
}

const WindowEntry kWindows[] = {
    {"Tqt", CreateQt},
    {"Tcs", nullptr},
    {"Tyyfx", nullptr},
    {"Tyyfx2", nullptr},
    {"Tths", nullptr},
    {"Tszdhyh", nullptr},
    {"Tzkts", nullptr},
    {"Tzktzd", nullptr},
    {"Tzctc", nullptr},
    {"Tzczt", nullptr},
    {"THelpCenter", nullptr},
    {"Tsplash", CreateSplash},
    {"Tuddata", nullptr},
    {"Tszindex", nullptr},
    {"Timechoose", nullptr},
    {"Tszcp", nullptr},
    {"Tszcpbm", nullptr},
    {"Tszcpw", nullptr},
    {"Tszzfsm", nullptr},
    {"Tsztcdp", nullptr},
    {"Tjgzd", nullptr},
    {"Tzk", nullptr},
    {"Tsl", nullptr},
    {"Tszcpjt", nullptr},
    {"Tszxt", nullptr},
    {"Tgdj", nullptr},
    {"Tzf", nullptr},
    {"Tszzx", nullptr},
    {"Tszzcp", nullptr},
    {"Tszbm", nullptr},
    {"Tszzf", nullptr},
    {"Tgg", nullptr},
    {"Tgg2", nullptr},
    {"Tggzf", nullptr},
    {"Tszuser", nullptr},
    {"Tszpassword", nullptr},
    {"Tjz", nullptr},
    {"Tszzffs", nullptr},
    {"Tdl2", nullptr},
    {"Twmxx", nullptr},
    {"Tprn", nullptr},
    {"Tszqt", nullptr},
    {"Tsztc", nullptr},
    {"Ttaocan", nullptr},
    {"Tzdcx", nullptr},
    {"Ttc", nullptr},
    {"Tyybbzx", nullptr},
    {"TMsgBox1", nullptr},
    {"TMsgBox2", nullptr},
    {"Thyks", nullptr},
    {"Tszhyk", nullptr},
    {"Tszhykdj", nullptr},
    {"Tszhykcz", nullptr},
    {"TInputBox", nullptr},
    {"Tszjfdh", nullptr},
    {"Thyk", nullptr},
    {"Tczsp", nullptr},
    {"TLockM", nullptr},
    {"Trcsz", nullptr},
    {"TrcszAdd", nullptr},
    {"Tszjxc", nullptr},
    {"Tkrk", nullptr},
    {"TksTh", nullptr},
    {"TksCl", nullptr},
    {"TksPd", nullptr},
    {"Tgq", nullptr},
    {"TGnIndex", nullptr},
    {"Tyybb2", nullptr},
    {"Tdl", nullptr},
    {"TfpggN", nullptr},
    {"Tszth", nullptr},
    {"Tszthqu", nullptr},
    {"Tjgzd2", nullptr},
    {"Tzkt", nullptr},
    {"TDataClear", nullptr},
    {"Tyxsz", nullptr},
    {"TPhoneCall", nullptr},
    {"TDataUp", nullptr},
    {"TWPay", nullptr},
    {"Tyybbt", nullptr},
    {"Tszzcp2", nullptr},
    {"Tlead", nullptr},
    {"TWPayCd", nullptr},
    {"Thykczgz", nullptr},
    {"TksPds", nullptr},
    {"Tzksz", nullptr},
    {"Tbackground", nullptr},
    {"Tszz", nullptr},
    {"Tbackground2", nullptr},
    {"Tsztjbm", nullptr},
    {"Tszdy2", nullptr},
    {"Tgqts", nullptr},
    {"Thyks2", nullptr},
    {"Tszmj", nullptr},
    {"Tszxt2", nullptr},
    {"Tbackground3", nullptr},
    {"Tsjgl", nullptr},
    {"Tszpcn", nullptr},
};

}  // namespace

int main(int argc, char **argv) {
    QApplication a(argc, argv);
    a.setApplicationName(app::Title());
    a.setApplicationDisplayName(app::Title());
    a.setFont(QFont(QStringLiteral("Noto Sans CJK SC"), 10));

    CreateDataModules();
    for (const WindowEntry &w : kWindows) {
        if (w.create) w.create();
        if (app::Terminated()) return app::ExitCode();
    }
    qt->showMaximized();
    const int rc = a.exec();
    return app::Terminated() ? app::ExitCode() : rc;
}
