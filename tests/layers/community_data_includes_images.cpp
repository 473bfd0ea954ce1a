// A file of the community's data layer that includes the pictures of the page kit.
#include "qp/qp_images.h"
#include "qp/qp_models.h"
