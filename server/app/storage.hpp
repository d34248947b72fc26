// The service's storage, either store behind the same parts: the writer of the data, the
// ranking, and the limiters, built from the options. Handles no events.
#pragma once

#include <memory>
#include <string>

#include "app/options.hpp"
#include "core/address.hpp"
#include "core/fault_log.hpp"
#include "core/store_tx.hpp"

namespace gv {

/// What the service and the public page are given, whichever store holds the data: the
/// embedded one (SQLite, ranks and limits in this process's memory) or the cluster's
/// (PostgreSQL for the data, Redis for ranks and limits, shared by every instance).
class Storage {
public:
    virtual ~Storage() = default;

    Writer& writer() { return *writer_; }
    Ranking& ranks() { return *ranks_; }
    /// The verified bests alone, ranked the same way.
    Ranking& verified() { return *verified_; }
    /// Login and registration requests per address.
    Limiter& auth() { return *auth_; }
    /// Guest score reports per address; new guest names per address and in all; account
    /// score reports per address.
    Limiter& guestReports() { return *guestReports_; }
    Limiter& newGuests() { return *newGuests_; }
    Limiter& newGuestsShared() { return *newGuestsShared_; }
    Limiter& accountReports() { return *accountReports_; }
    /// The public page and its JSON per address.
    Limiter& page() { return *page_; }
    /// Where the data is, for the start line ("database PATH, N players").
    const std::string& where() const { return where_; }

    /// Starts what the store runs beside the requests (the cluster: the watch for rank changes
    /// that never reached Redis, and for verified bests other instances wrote). Once the service
    /// listens.
    virtual void start() {}
    /// Finishes the jobs queued and stops the writer; later jobs answer 503.
    virtual void stop() = 0;

protected:
    Writer* writer_ = nullptr;
    Ranking* ranks_ = nullptr;
    Ranking* verified_ = nullptr;
    std::unique_ptr<Limiter> auth_, guestReports_, newGuests_, newGuestsShared_, accountReports_, page_;
    std::string where_;
};

/// Opens the store the options name (`--store`), its data loaded or reached. Null, with why in
/// `error`, when it cannot be opened.
std::unique_ptr<Storage> openStorage(const ServerOptions& options, std::shared_ptr<const AddressHasher> hasher,
                                     FaultLog* faults, std::string& error);

}  // namespace gv
