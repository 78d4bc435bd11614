// An HTTP session layer shaped after the internet-handle / connection / request triple
// the engine and the page-access routine are written against: the session and its
// settings, the transfer, and the process's cookie store.
#pragma once

#include "platform/inet_cookies.h"
#include "platform/inet_session.h"
#include "platform/inet_transfer.h"
