#pragma once
// A TCP port for a server a test starts some time later, such as a database
// engine that first spends seconds creating its cluster. A port found with
// bind(0) and let go again is free only for that moment: any process of the
// run binding port 0 may be handed the same number before the server comes
// up, and then the test talks to a stranger. These ports lie below the
// kernel's ephemeral range, which bind(0) and outgoing connections never use,
// and a lock file held for the life of the test process keeps two test
// processes from taking the same one.
int ReservedPort();
