// A window shown over its grey layer stands on the screen or takes its layer
// down: docked into another window's page it is taken out of the page for
// its modal run and given back afterwards; held inside a hidden window some
// other way it is not run at all; a window another unit opens over a layer
// leaves no layer behind, whether it opened or not.
#include <gtest/gtest.h>

#include <QPointer>

#include "platform/Modal.h"
#include "support/LogCapture.h"
#include "ui/GreyLayers.h"
#include "ui/LazyWindow.h"
#include "ui/TForm.h"
#include "ui/WindowDock.h"
#include "ui/WindowRegistry.h"

// A dialog of fixed size that takes its grey layer down when it closes, as
// the program's dialogs do.
class TLayerProbe : public TForm {
    Q_OBJECT
public:
    TLayerProbe() : TForm(nullptr, QStringLiteral("layerProbe")) {
        setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
        SetDesignSize(400, 300);
    }
    void FormShow() override { ++shows; }
    void FormClose() override {
        ++closes;
        if (Tbackground2 *b = background2.Existing()) b->close();
    }
    int shows = 0, closes = 0;
};
inline constexpr LazyWindow<TLayerProbe> layerProbe{};
REGISTER_WINDOW(TLayerProbe)

namespace {

// Answers every modal run with `handler` while it lives.
struct Answering {
    explicit Answering(modal::Handler handler) { modal::SetHandler(std::move(handler)); }
    ~Answering() { modal::SetHandler(nullptr); }
};

bool LayerUp() { return background2.Existing() && background2->isVisible(); }

// What the modal run of the probe saw.
struct Seen {
    bool ran = false, window = false, visible = false, layer = false;
    QSize size;
};
Seen ShowProbe() {
    Seen seen;
    Answering answers([&seen](QDialog *d) {
        if (d == layerProbe.Existing()) {
            seen.ran = true;
            seen.window = d->isWindow();
            seen.visible = d->isVisible();
            seen.layer = LayerUp();
            seen.size = d->size();
            d->close();
        }
        return 0;
    });
    EXPECT_TRUE(ShowOverLayer(QStringLiteral("TLayerProbe"), 2));
    return seen;
}

class WindowOverLayer : public ::testing::Test {
protected:
    void SetUp() override { RecreateWindow(QStringLiteral("TLayerProbe")); }
    void TearDown() override {
        FreeWindow(QStringLiteral("TLayerProbe"));
        if (Tbackground2 *b = background2.Existing()) b->close();
    }
};

}  // namespace

TEST_F(WindowOverLayer, ADockedWindowLeavesItsPageForItsRunAndComesBack) {
    // a page of a window that was shown and left again
    QWidget host;
    host.resize(800, 600);
    auto *panel = new QWidget(&host);
    panel->setGeometry(10, 10, 700, 500);
    host.show();
    TLayerProbe *w = layerProbe;
    windock::Dock(w, panel);
    host.hide();
    ASSERT_EQ(windock::DockOf(w), panel);
    EXPECT_EQ(windock::DockedClasses(), QStringList{QStringLiteral("TLayerProbe")});

    const int closesBefore = w->closes;
    const Seen seen = ShowProbe();
    EXPECT_TRUE(seen.ran && seen.window && seen.visible) << "a window of its own on the screen";
    EXPECT_TRUE(seen.layer) << "over its layer";
    EXPECT_EQ(seen.size, QSize(400, 300)) << "the size it was built with, not its page's";
    EXPECT_EQ(w->closes, closesBefore + 1) << "closed once, when its run ended";
    EXPECT_FALSE(LayerUp());
    EXPECT_EQ(windock::DockOf(w), panel) << "back in its page";
    EXPECT_TRUE(panel->isAncestorOf(w));
    EXPECT_FALSE(w->isWindow());

    // shown with its page again, it is there
    host.show();
    EXPECT_TRUE(w->isVisible());
    EXPECT_GE(w->width(), 400);

    // taken out of a page that shows: the page's showing does not count as
    // closing it (its layer stays up for the run) and it shows there again
    const int shows = w->shows;
    const Seen again = ShowProbe();
    EXPECT_TRUE(again.ran && again.window && again.visible && again.layer);
    EXPECT_TRUE(panel->isAncestorOf(w));
    EXPECT_TRUE(w->isVisible()) << "shown in its page as before";
    EXPECT_GT(w->shows, shows);
    EXPECT_FALSE(LayerUp());
    FreeWindow(QStringLiteral("TLayerProbe"));  // before its page goes
}

TEST_F(WindowOverLayer, AWindowHeldInsideAHiddenWindowIsNotRunAndTakesItsLayer) {
    QWidget holder;  // never shown
    TLayerProbe *w = layerProbe;
    w->setParent(&holder, Qt::Widget);
    LogCapture log;
    const Seen seen = ShowProbe();
    EXPECT_FALSE(seen.ran) << "no modal run for a window nobody can see";
    EXPECT_FALSE(LayerUp());
    EXPECT_EQ(w->closes, 1) << "closed as if shown and closed";
    EXPECT_TRUE(log.Text().contains(QStringLiteral("TLayerProbe"))) << qPrintable(log.Text());
    w->setParent(nullptr);
}

TEST_F(WindowOverLayer, AWindowAnotherUnitOpensLeavesNoLayer) {
    bool layerWhileOpen = false;
    EXPECT_TRUE(RunOverLayer(QStringLiteral("TLayerProbe"), 2, [&] { layerWhileOpen = LayerUp(); }));
    EXPECT_TRUE(layerWhileOpen);
    EXPECT_FALSE(LayerUp()) << "the window refused to open: its layer goes all the same";

    bool opened = false;
    EXPECT_FALSE(RunOverLayer(QStringLiteral("TNoSuchWindow"), 2, [&] { opened = true; }));
    EXPECT_FALSE(opened);
    EXPECT_FALSE(LayerUp());
}

#include "GreyLayerTest.moc"
