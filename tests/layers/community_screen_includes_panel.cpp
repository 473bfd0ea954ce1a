// A page of a tab that includes the side panel holding it.
#include "qp/qp_discussion_view.h"
#include "qp/qp_view.h"
