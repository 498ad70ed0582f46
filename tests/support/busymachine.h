#pragma once
// The bounds a test gives whatever is bound to come, sized for a machine busy
// with other work. No Qt: the SOAP client's tests use them too.

namespace testsupport {

// How long a test waits, at most, for something that is bound to come (a
// wait that ends early costs nothing).
inline constexpr int BusyMachineWaitMs = 30000;

// The SOAP client's time-outs, in seconds, in a test that is not about them:
// a reply that is bound to come is taken however late the machine lets it
// come, as the test's own waits are.
inline constexpr int BusyMachineTimeoutS = BusyMachineWaitMs / 1000;

// The client's time-outs in a test whose server is made not to answer in
// time (it hangs, trickles its reply or holds it back): the call is meant to
// end as "no reply", and soon.
inline constexpr int ShortTimeoutS = 1;

} // namespace testsupport
