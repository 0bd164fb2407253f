#include "server/cluster/cluster_node.h"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "protocol/content_codec.h"
#include "server/chat/chat_service.h"
#include "server/core/log_text.h"
#include "server/core/token.h"
#include "server/rooms/room_registry.h"
#include "server/store/store.h"

namespace bs::server::cluster {

namespace asio = boost::asio;
using json = nlohmann::json;
using std::chrono::milliseconds;

namespace {

const std::string kStatusChannel = "bs:status";
constexpr std::size_t kQueueLook = 50;  ///< waiting rooms of a table looked at per claim

std::string inbox(const std::string& node) { return "bs:to:" + node; }
std::string nodeKey(const std::string& node) { return "bs:node:" + node; }
std::string presenceKey(const std::string& user) { return "bs:presence:" + user; }
std::string roomKey(const std::string& room) { return "bs:room:" + room; }
std::string queueKey(int table) { return "bs:mm:" + std::to_string(table); }
std::string ms(milliseconds t) { return std::to_string(t.count()); }

// Deletes a key only while it still names this node ("<node> ..."), and
// then publishes ARGV[2] on KEYS[2] when one is given.
const char* kDeleteIfMine = R"(
local v = redis.call('GET', KEYS[1])
if v and string.sub(v, 1, #ARGV[1] + 1) == ARGV[1] .. ' ' then
  redis.call('DEL', KEYS[1])
  if KEYS[2] then redis.call('PUBLISH', KEYS[2], ARGV[2]) end
  return 1
end
return 0
)";

// Hands a frame to the node named by a presence entry; 0 when none holds it.
const char* kRouteToHolder = R"(
local v = redis.call('GET', KEYS[1])
if not v then return 0 end
local node = string.match(v, '^(%S+)')
return redis.call('PUBLISH', 'bs:to:' .. node, ARGV[1])
)";

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

/// Property values as the queue compares them: their wire encoding in hex.
json encodeProperties(const protocol::RoomProperties& props) {
    json out = json::object();
    for (auto& [k, v] : props) out[k] = hex(protocol::ContentCodec::encode(v));
    return out;
}

struct Presence {
    std::string node;
    int status = 0;
    std::string message;
};

std::optional<Presence> parsePresence(const std::string& v) {
    auto a = v.find(' ');
    if (a == std::string::npos) return std::nullopt;
    auto b = v.find(' ', a + 1);
    Presence p;
    p.node = v.substr(0, a);
    try {
        p.status = std::stoi(v.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (b != std::string::npos) p.message = v.substr(b + 1);
    return p;
}

}  // namespace

std::string ClusterNode::idFor(const std::string& roomAddress) { return hashToken(roomAddress).substr(0, 16); }

ClusterNode::ClusterNode(Options options, Store& store)
    : options_(std::move(options)),
      store_(store),
      id_(idFor(options_.roomAddress)),
      fast_(options_.redis, options_.commandTimeout),
      // The background thread waits for nobody: it may try again sooner.
      background_(options_.redis, options_.commandTimeout, milliseconds(100)),
      subscriber_(options_.redis, options_.commandTimeout),
      tickTimer_(bgIo_) {}

ClusterNode::~ClusterNode() { stop(); }

template <class F>
void ClusterNode::background(F&& work) {
    asio::post(bgIo_, std::forward<F>(work));
}

std::string ClusterNode::start(chat::ChatService& chat, rooms::RoomRegistry& rooms) {
    chat_ = &chat;
    rooms_ = &rooms;
    if (auto why = fast_.connect(); !why.empty())
        return "cannot reach Redis at " + options_.redis.host + ":" + std::to_string(options_.redis.port) +
               ": " + why;
    // A node killed a moment ago on this address still holds the heartbeat
    // until it lapses; a live one keeps holding it.
    auto until = std::chrono::steady_clock::now() + 2 * options_.presenceTtl + milliseconds(1000);
    for (;;) {
        auto r = fast_.command({"SET", nodeKey(id_), options_.roomAddress, "NX", "PX", ms(options_.presenceTtl)});
        if (!r.ok()) return "Redis refused the node's heartbeat: " + r.str;
        if (r.type == RedisReply::Type::Status) break;
        if (std::chrono::steady_clock::now() > until)
            return "another node is serving " + options_.roomAddress;
        std::this_thread::sleep_for(milliseconds(100));
    }
    if (auto n = settleNode(id_))
        spdlog::warn("cluster: {} matches this node left unfinished were refunded", n);
    fast_.command({"SADD", "bs:nodes", id_});
    subscriber_.start({inbox(id_), kStatusChannel},
                      [this](const std::string& ch, const std::string& m) { onMessage(ch, m); },
                      [this] {
                          // After a break in pub/sub (Redis restarted, say) the
                          // others may have missed our players: tell them again.
                          if (!running_) return;
                          background([this] {
                              std::vector<std::string> users;
                              {
                                  std::lock_guard lock(mutex_);
                                  for (auto& [u, s] : local_) users.push_back(u);
                              }
                              republish(users);
                          });
                      });
    if (!subscriber_.waitReady(milliseconds(3000))) {
        subscriber_.stop();
        fast_.command({"DEL", nodeKey(id_)});
        return "cannot subscribe to Redis";
    }
    auto known = fast_.command({"SMEMBERS", "bs:nodes"});
    {
        std::lock_guard lock(mutex_);
        for (auto& e : known.elements)
            if (e.str != id_) nodes_.insert(e.str);
    }
    running_ = true;
    bgWork_.emplace(bgIo_.get_executor());
    bgThread_ = std::thread([this] { bgIo_.run(); });
    background([this] { scheduleTick(); });
    spdlog::info("cluster: node {} serving rooms at {}, Redis {}:{}", id_, options_.roomAddress,
                 options_.redis.host, options_.redis.port);
    return "";
}

void ClusterNode::stop() {
    if (!running_.exchange(false)) return;
    // What the services queued while stopping (presence withdrawn, rooms
    // given up) still goes out, then the heartbeat goes.
    background([this] {
        tickTimer_.cancel();
        background_.command({"DEL", nodeKey(id_)});
    });
    bgWork_.reset();
    bgThread_.join();
    subscriber_.stop();
}

// ---------------------------------------------------------------- ticks

void ClusterNode::scheduleTick() {
    tickTimer_.expires_after(options_.presenceTtl / 4);
    tickTimer_.async_wait([this](boost::system::error_code ec) {
        if (ec || !running_) return;
        tick();
        scheduleTick();
    });
}

void ClusterNode::tick() {
    std::vector<std::vector<std::string>> cmds;
    // GET tells whether our own heartbeat was still there: when it was not,
    // Redis lost its keys (restarted empty) or this node stalled past the
    // lifetime, and the others' missing heartbeats say nothing yet.
    cmds.push_back({"SET", nodeKey(id_), options_.roomAddress, "PX", ms(options_.presenceTtl), "GET"});
    std::vector<std::string> users;
    std::set<std::string> nodes;
    {
        std::lock_guard lock(mutex_);
        for (auto& [u, s] : local_) {
            users.push_back(u);
            cmds.push_back({"PEXPIRE", presenceKey(u), ms(options_.presenceTtl)});
        }
        nodes = nodes_;
    }
    std::vector<std::string> nodeList(nodes.begin(), nodes.end());
    for (auto& n : nodeList) cmds.push_back({"EXISTS", nodeKey(n)});
    cmds.push_back({"SADD", "bs:nodes", id_});  // again, should Redis have lost it
    auto replies = background_.pipeline(cmds);
    if (!replies[0].ok()) return;  // Redis is away; the next tick tries again
    if (replies[0].isNil()) {
        std::lock_guard lock(mutex_);
        missed_.clear();
    }
    // A presence entry that lapsed while Redis was away is written again.
    std::vector<std::string> lapsed;
    for (std::size_t i = 0; i < users.size(); ++i) {
        const auto& r = replies[1 + i];
        if (r.type == RedisReply::Type::Integer && r.integer == 0) lapsed.push_back(users[i]);
    }
    republish(lapsed);
    // A node is taken for dead when three checks in a row miss its
    // heartbeat: a miss or two may be a Redis that restarted empty a moment
    // ago, before every node wrote its heartbeat again.
    for (std::size_t i = 0; i < nodeList.size(); ++i) {
        const auto& r = replies[1 + users.size() + i];
        if (r.type != RedisReply::Type::Integer || replies[0].isNil()) continue;
        int missed;
        {
            std::lock_guard lock(mutex_);
            missed = r.integer == 0 ? ++missed_[nodeList[i]] : (missed_.erase(nodeList[i]), 0);
        }
        if (missed >= 3) nodeGone(nodeList[i]);
    }
    // Waiting rooms that are neither queued nor claimed go back in the queue
    // (a claimer who never came, an entry lost while Redis was away, a room
    // whose properties changed).
    for (auto& o : rooms_->waitingMatchRooms()) {
        std::string entry = entryFor(o);
        auto r = background_.pipeline({{"LPOS", queueKey(o.table), entry}, {"EXISTS", "bs:resv:" + o.room}});
        if (!r[0].isNil() || !r[1].ok() || r[1].integer != 0) continue;
        {
            std::lock_guard lock(mutex_);
            offered_[o.room] = {o.table, entry};
        }
        background_.command({"RPUSH", queueKey(o.table), entry});
    }
}

void ClusterNode::republish(const std::vector<std::string>& users) {
    std::vector<std::vector<std::string>> cmds;
    {
        std::lock_guard lock(mutex_);
        for (auto& u : users) {
            auto it = local_.find(u);
            if (it == local_.end()) continue;
            const Status& s = it->second;
            cmds.push_back({"SET", presenceKey(u), id_ + " " + std::to_string(s.status) + " " + s.message, "PX",
                            ms(options_.presenceTtl)});
            cmds.push_back({"PUBLISH", kStatusChannel,
                            json{{"n", id_}, {"u", u}, {"s", s.status}, {"m", s.message}}.dump()});
        }
    }
    if (!cmds.empty()) background_.pipeline(cmds);
}

void ClusterNode::nodeGone(const std::string& id) {
    std::vector<std::string> gone;
    {
        std::lock_guard lock(mutex_);
        nodes_.erase(id);
        missed_.erase(id);
        for (auto it = remote_.begin(); it != remote_.end();) {
            if (it->second == id) {
                gone.push_back(it->first);
                it = remote_.erase(it);
            } else {
                ++it;
            }
        }
    }
    spdlog::warn("cluster: node {} stopped answering; {} of its players are offline", id, gone.size());
    for (auto& u : gone) chat_->remoteStatus(u, chat::kStatusOffline, "");
    // One survivor settles; the lock lapses if it dies on the way.
    auto lock = background_.command({"SET", "bs:settle:" + id, id_, "NX", "PX", "30000"});
    if (lock.type != RedisReply::Type::Status) return;
    if (auto n = settleNode(id)) spdlog::warn("cluster: {} matches left on node {} were refunded", n, id);
}

std::size_t ClusterNode::settleNode(const std::string& id) {
    auto& redis = background_;
    auto rooms = redis.command({"SMEMBERS", "bs:node-rooms:" + id});
    auto players = redis.command({"SMEMBERS", "bs:node-players:" + id});
    if (!rooms.ok() || !players.ok()) return 0;
    std::set<std::string> roomSet;
    for (auto& r : rooms.elements) roomSet.insert(r.str);
    std::size_t refunded = 0;
    std::set<std::string> seen;
    for (auto& p : players.elements) {
        for (auto& e : store_.ledger(p.str, 200)) {
            if (e.reason != "stake" || !seen.insert(e.ref).second) continue;
            auto m = store_.match(e.ref);
            // Generated names carry their node's id; the others were recorded.
            bool ours = m && (m->room.rfind("room-" + id + "-", 0) == 0 || roomSet.count(m->room));
            if (!ours || m->state != "staked") continue;
            // A name reused by a room now on a live node is not this node's.
            auto where = redis.command({"GET", roomKey(m->room)});
            if (where.type == RedisReply::Type::String && where.str.rfind(id + " ", 0) != 0) continue;
            if (store_.settleMatch(m->matchId, "", "the node running the match stopped") == StoreStatus::Ok) {
                spdlog::warn("rooms: match {} refunded: its node stopped", logText(m->matchId));
                ++refunded;
            }
        }
    }
    // The names of its rooms go: the recorded ones, and the generated ones,
    // found by their prefix.
    std::string cursor = "0";
    do {
        auto page = redis.command({"SCAN", cursor, "MATCH", roomKey("room-" + id + "-*"), "COUNT", "500"});
        if (page.type != RedisReply::Type::Array || page.elements.size() != 2) break;
        cursor = page.elements[0].str;
        for (auto& k : page.elements[1].elements) roomSet.insert(k.str.substr(roomKey("").size()));
    } while (cursor != "0");
    std::vector<std::vector<std::string>> cleanup;
    for (auto& r : roomSet) cleanup.push_back({"EVAL", kDeleteIfMine, "1", roomKey(r), id});
    cleanup.push_back({"DEL", "bs:node-rooms:" + id, "bs:node-players:" + id});
    if (id != id_) cleanup.push_back({"SREM", "bs:nodes", id});
    redis.pipeline(cleanup);
    return refunded;
}

// ---------------------------------------------------------------- messages

void ClusterNode::onMessage(const std::string& channel, const std::string& message) {
    auto m = json::parse(message, nullptr, false);
    if (!m.is_object()) return;
    if (channel == kStatusChannel) {
        std::string node = m.value("n", std::string());
        std::string user = m.value("u", std::string());
        int status = m.value("s", 0);
        if (node.empty() || user.empty() || node == id_) return;
        {
            std::lock_guard lock(mutex_);
            nodes_.insert(node);
            if (status == chat::kStatusOffline) {
                auto it = remote_.find(user);
                if (it != remote_.end() && it->second == node) remote_.erase(it);
            } else {
                remote_[user] = node;
            }
        }
        chat_->remoteStatus(user, status, m.value("m", std::string()));
        return;
    }
    std::string type = m.value("t", std::string());
    if (type == "p") {
        chat_->deliverPrivate(m.value("to", std::string()), m.value("f", std::string()));
    } else if (type == "kick") {
        chat_->kick(m.value("u", std::string()));
    }
}

// ---------------------------------------------------------------- chat

void ClusterNode::announce(const std::string& user, int status, const std::string& message) {
    {
        std::lock_guard lock(mutex_);
        local_[user] = Status{status, message};
        remote_.erase(user);
    }
    background([this, user, status, message] {
        auto previous = background_.command({"SET", presenceKey(user),
                                             id_ + " " + std::to_string(status) + " " + message, "PX",
                                             ms(options_.presenceTtl), "GET"});
        std::vector<std::vector<std::string>> cmds;
        // The same player signed in on another node before: that socket goes.
        if (previous.type == RedisReply::Type::String) {
            auto p = parsePresence(previous.str);
            if (p && p->node != id_)
                cmds.push_back({"PUBLISH", inbox(p->node), json{{"t", "kick"}, {"u", user}}.dump()});
        }
        cmds.push_back({"PUBLISH", kStatusChannel,
                        json{{"n", id_}, {"u", user}, {"s", status}, {"m", message}}.dump()});
        background_.pipeline(cmds);
    });
}

void ClusterNode::withdraw(const std::string& user) {
    {
        std::lock_guard lock(mutex_);
        local_.erase(user);
    }
    background([this, user] {
        background_.command({"EVAL", kDeleteIfMine, "2", presenceKey(user), kStatusChannel, id_,
                             json{{"n", id_}, {"u", user}, {"s", chat::kStatusOffline}, {"m", ""}}.dump()});
    });
}

bool ClusterNode::sendPrivate(const std::string& to, const std::string& frame) {
    auto r = fast_.command({"EVAL", kRouteToHolder, "1", presenceKey(to),
                            json{{"t", "p"}, {"to", to}, {"f", frame}}.dump()});
    return r.type == RedisReply::Type::Integer && r.integer > 0;
}

std::map<std::string, chat::ChatCluster::Status> ClusterNode::statusOf(const std::vector<std::string>& users) {
    std::map<std::string, Status> out;
    if (users.empty()) return out;
    std::vector<std::string> cmd = {"MGET"};
    for (auto& u : users) cmd.push_back(presenceKey(u));
    auto r = fast_.command(cmd);
    if (r.type != RedisReply::Type::Array) return out;
    for (std::size_t i = 0; i < users.size() && i < r.elements.size(); ++i) {
        if (r.elements[i].type != RedisReply::Type::String) continue;
        auto p = parsePresence(r.elements[i].str);
        if (!p || p->node == id_) continue;
        out[users[i]] = Status{p->status, p->message};
        std::lock_guard lock(mutex_);
        remote_[users[i]] = p->node;
        nodes_.insert(p->node);
    }
    return out;
}

// ---------------------------------------------------------------- rooms

std::string ClusterNode::entryFor(const Offer& o) const {
    return json{{"r", o.room}, {"n", id_}, {"a", options_.roomAddress}, {"f", o.fee},
                {"p", encodeProperties(o.properties)}}
        .dump();
}

void ClusterNode::offer(const Offer& o) {
    std::string entry = entryFor(o);
    std::string old;
    {
        std::lock_guard lock(mutex_);
        auto it = offered_.find(o.room);
        if (it != offered_.end()) old = it->second.second;
        offered_[o.room] = {o.table, entry};
    }
    // A changed room takes its old entry's place only while that is still
    // queued: a room claimed meanwhile is not offered twice.
    static const char* kReplace = R"(
if ARGV[1] == '' or redis.call('LREM', KEYS[1], 0, ARGV[1]) > 0 then
  return redis.call('RPUSH', KEYS[1], ARGV[2])
end
return 0
)";
    background([this, table = o.table, entry, old] {
        background_.command({"EVAL", kReplace, "1", queueKey(table), old, entry});
    });
}

void ClusterNode::unoffer(const std::string& room) {
    std::pair<int, std::string> was;
    {
        std::lock_guard lock(mutex_);
        auto it = offered_.find(room);
        if (it == offered_.end()) return;
        was = std::move(it->second);
        offered_.erase(it);
    }
    background([this, was] { background_.command({"LREM", queueKey(was.first), "0", was.second}); });
}

std::optional<rooms::RoomCluster::Found> ClusterNode::claim(int table, const protocol::RoomProperties& expected,
                                                     std::int64_t balance) {
    auto list = fast_.command({"LRANGE", queueKey(table), "0", std::to_string(kQueueLook - 1)});
    if (list.type != RedisReply::Type::Array) return std::nullopt;
    json want = encodeProperties(expected);
    std::map<std::string, bool> alive;
    for (auto& e : list.elements) {
        auto j = json::parse(e.str, nullptr, false);
        if (!j.is_object()) continue;
        std::string node = j.value("n", std::string());
        std::string room = j.value("r", std::string());
        const json& props = j.contains("p") ? j["p"] : json::object();
        bool fits = j.value("f", std::int64_t{0}) <= balance && props.is_object();
        for (auto it = want.begin(); fits && it != want.end(); ++it)
            fits = props.contains(it.key()) && props[it.key()] == it.value();
        if (!fits) continue;
        if (node != id_) {
            auto known = alive.find(node);
            if (known == alive.end()) {
                auto r = fast_.command({"EXISTS", nodeKey(node)});
                known = alive.emplace(node, r.type == RedisReply::Type::Integer && r.integer == 1).first;
            }
            if (!known->second) {
                fast_.command({"LREM", queueKey(table), "0", e.str});
                continue;
            }
        }
        // Whoever removes the entry has the room; anyone else tries the next.
        auto taken = fast_.command({"LREM", queueKey(table), "1", e.str});
        if (taken.type != RedisReply::Type::Integer || taken.integer != 1) continue;
        // Long enough to reach the room's node and ask there; a room whose
        // claimer never came is queued again once it lapses.
        auto hold = std::max(milliseconds(2000), 2 * options_.presenceTtl);
        fast_.command({"SET", "bs:resv:" + room, "1", "PX", ms(hold)});
        if (node == id_) {
            std::lock_guard lock(mutex_);
            offered_.erase(room);
        }
        return Found{room, j.value("a", std::string()), node == id_};
    }
    return std::nullopt;
}

bool ClusterNode::reserveName(const std::string& room) {
    auto r = fast_.command({"SET", roomKey(room), id_ + " " + options_.roomAddress, "NX"});
    if (r.type == RedisReply::Type::Status) {
        // Kept until this node's leftovers are settled: taking it out when
        // the room closes could race the refund of its last match.
        if (room.rfind(roomNamePrefix(), 0) != 0)
            background([this, room] { background_.command({"SADD", "bs:node-rooms:" + id_, room}); });
        return true;
    }
    if (!r.ok()) return true;  // Redis is away: this node serves its own rooms meanwhile
    auto now = fast_.command({"GET", roomKey(room)});
    return now.type != RedisReply::Type::String || now.str.rfind(id_ + " ", 0) == 0;
}

void ClusterNode::releaseName(const std::string& room) {
    background([this, room] {
        background_.command({"EVAL", kDeleteIfMine, "1", roomKey(room), id_});
    });
}

std::optional<rooms::RoomCluster::Found> ClusterNode::locate(const std::string& room) {
    auto r = fast_.command({"GET", roomKey(room)});
    if (r.type != RedisReply::Type::String) return std::nullopt;
    auto space = r.str.find(' ');
    if (space == std::string::npos) return std::nullopt;
    std::string node = r.str.substr(0, space);
    if (node != id_) {
        auto live = fast_.command({"EXISTS", nodeKey(node)});
        if (live.type != RedisReply::Type::Integer || live.integer != 1) return std::nullopt;
    }
    return Found{room, r.str.substr(space + 1), node == id_};
}

void ClusterNode::seatedInMatch(const std::string& room, const std::string& player) {
    (void)room;
    background([this, player] { background_.command({"SADD", "bs:node-players:" + id_, player}); });
}

}  // namespace bs::server::cluster
