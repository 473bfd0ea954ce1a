#pragma once
// What the reply writer tells the thread that opened it. The thread passes itself as the
// writer's page model (QPPageArgs::model, with its row as index and its qType as type), so the
// writer finds it by a cast.

namespace qp {

class PostReplyDelegate {
public:
    virtual ~PostReplyDelegate() = default;
    // The discussion the reply answers (its questionId).
    virtual long long replyDiscussionId() const = 0;
    // A reply was posted.
    virtual void postReplySuccess() = 0;
};

}  // namespace qp
