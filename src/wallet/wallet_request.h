#pragma once
// One wallet exchange as a routine step: `co_await sendWalletRequest(...)`
// sends the request on the wallet's HTTP client and resumes on the frame
// after it completed. The answer lands in a shared WalletExchange, so a
// screen that dies meanwhile leaves nothing dangling; its buffers go when
// the last holder lets go.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/routine.h"

namespace bs {
class Engine;
}

namespace bs::wallet {

struct WalletExchange {
    bool done = false;
    long status = 0;
    std::string body;
    std::string transportError;

    /// The connection worked and the status is below 400.
    bool delivered() const;
    /// The error text panels show behind their prefix.
    std::string failure() const;
};

/// GET `url`.
Routine sendWalletGet(Engine& engine, std::string url, std::shared_ptr<WalletExchange> out);
/// POST of an HTML form with `fields` in this order.
Routine sendWalletForm(Engine& engine, std::string url,
                       std::vector<std::pair<std::string, std::string>> fields,
                       std::shared_ptr<WalletExchange> out);

}  // namespace bs::wallet
