/*
 * Returns a folder that is created when missing; the temporary one is static and so lasts until
 * the program exits.
 */
#include "support/ScreenDir.h"

#include <QDir>
#include <QTemporaryDir>

QString ScreenDir() {
    static QTemporaryDir tmp;
    const QString env = qEnvironmentVariable("QUILLA_SCREEN_DIR");
    const QString dir = env.isEmpty() ? tmp.path() : env;
    QDir().mkpath(dir);
    return dir;
}
