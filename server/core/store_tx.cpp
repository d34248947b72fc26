// What the protocol asks of storage: the one shared piece, waiting for a writer's reply.
// Handles no events.
#include "core/store_tx.hpp"

#include <future>
#include <memory>

namespace gv {

Reply Writer::run(StoreJob job) {
    auto promise = std::make_shared<std::promise<Reply>>();
    std::future<Reply> reply = promise->get_future();
    submit(std::move(job), [promise](Reply r) { promise->set_value(std::move(r)); });
    return reply.get();
}

}  // namespace gv
