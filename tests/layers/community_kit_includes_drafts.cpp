// A file of the community's page kit that includes the composers' drafts of the pages.
#include "qp/qp_drafts.h"
#include "qp/qp_image_pool.h"
