// A file of the community's data layer (models, store, protocol) that includes a page.
#include "qp/qp_discussion_view.h"
#include "qp/qp_models.h"
