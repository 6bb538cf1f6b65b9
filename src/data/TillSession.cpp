/*
 * Holds the till's one session, built on the first Session() call.
 */
#include "data/TillSession.h"

TillSession &Session() {
    static TillSession session;
    return session;
}
