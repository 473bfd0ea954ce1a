// A file of the community's page kit (theme, page stack, image pool) that includes the store.
#include "qp/qp_data_center.h"
#include "qp/qp_ui_property.h"
