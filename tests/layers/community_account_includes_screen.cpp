// An account page that includes the pages of the tabs above it.
#include "qp/qp_login_view.h"
#include "qp/qp_pages.h"
