#pragma once
// What the discussion writer tells the page that opened it. The list page passes itself as the
// writer's page model (QPPageArgs::model), so the writer finds it by a cast.

namespace qp {

class PostDiscussionDelegate {
public:
    virtual ~PostDiscussionDelegate() = default;
    // A discussion was posted.
    virtual void postDiscussionSuccess() = 0;
};

}  // namespace qp
