/*
 * Answers the local social provider's requests: making accounts, trading a password for a token,
 * and reading or changing what hangs on a user. One entry point copies the request into a Call and
 * routes it by path and method; the handlers turn the bearer token into a user id, work on the
 * shared store and return a finished reply. Accounts, friendships, tokens and requests live in
 * that store, while limiters held by the provider slow down sign-ins and account creation. The
 * game's own token check bypasses the routing and marks the user as playing, which removes them
 * from their friends' invitable list.
 */
#include "server/social/social_provider.h"
#include "server/core/wall_clock.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>
#include <sodium.h>
#include <spdlog/spdlog.h>

#include "server/core/server_context.h"
#include "server/core/token.h"
#include "server/social/profile_picture.h"

namespace bs::server::social {

using json = nlohmann::json;

namespace {

using SteadyClock = std::chrono::steady_clock;

std::int64_t nowUnix() { return unixSeconds(); }

std::int64_t nowMillis() { return unixMillis(); }

SocialReply answer(const json& body) { return {200, "application/json", body.dump()}; }

/// The network's error shape; `code` 190 is a bad token, 100 a bad parameter.
SocialReply graphError(int status, std::string_view type, int code, std::string_view message) {
    json body = {{"error", {{"message", message}, {"type", type}, {"code", code}}}};
    return {status, "application/json", body.dump()};
}

SocialReply badParameter(std::string_view message) {
    return graphError(400, "GraphMethodException", 100, message);
}

SocialReply notFound() { return graphError(404, "GraphMethodException", 803, "unknown object"); }

// Store, hashing and drawing failures share this one text, so the client learns nothing of the
// cause.
SocialReply internalError() { return graphError(500, "ServerError", 1, "the provider could not answer"); }

// profilePicturePng reports failure as an empty string; it becomes a 500 here instead of a 200
// with an empty image.
SocialReply png(std::string bytes) {
    if (bytes.empty()) return internalError();
    return {200, "image/png", std::move(bytes)};
}

// Returns -1 for a character that is no hex digit, which percentDecode uses as its test.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decodes form text: "a%20b+c" becomes "a b c". A '%' without two hex digits after it is kept as
// it stands, so "100%" and "%zz" come back unchanged and decoding cannot fail.
std::string percentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 &&
                   hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

/// "a=1&b=2" → {a: 1, b: 2}; a repeated key keeps its first value.
std::map<std::string, std::string> parseForm(std::string_view text) {
    // Splitting comes before decoding, so an escaped "%26" inside a value ends up as '&' in that
    // value and does not start a new pair. "a=1&&b" gives a = "1" and b = "": the empty piece has
    // no key and is dropped, and a key without '=' gets an empty value.
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('&', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view pair = text.substr(at, end - at);
        std::size_t eq = pair.find('=');
        std::string key = percentDecode(pair.substr(0, eq));
        std::string value = eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        if (!key.empty()) out.emplace(std::move(key), std::move(value));
        at = end + 1;
    }
    return out;
}

// Succeeds only if the whole text is one int: "", "+5", "12px" and values beyond int's range fail.
// `out` may already hold the leading number after a failure ("12px" leaves 12), so use it only on
// true.
bool parseInt(std::string_view s, int& out) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

/// One requested field: "picture.width(200).height(200)" → picture {width: 200, height: 200}.
struct Field {
    std::string name;
    // Modifier name to its number; a repeated modifier keeps its last value.
    std::map<std::string, int> modifiers;
};

/// Splits "id,name,picture.width(100).height(100)" at its top-level commas;
/// nullopt when the text is not of that form.
std::optional<std::vector<Field>> parseFields(std::string_view text) {
    // Each comma ends a field, even between parentheses, which suffices because a modifier's
    // argument is a single integer. Empty text gives an empty list, not an error.
    std::vector<Field> out;
    if (text.empty()) return out;
    std::size_t at = 0;
    // `<=` lets the loop run once more after a trailing comma, so "id," yields an empty last name
    // and is rejected.
    while (at <= text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view item = text.substr(at, end - at);
        Field f;
        std::size_t dot = item.find('.');
        f.name = std::string(item.substr(0, dot));
        if (f.name.empty()) return std::nullopt;
        while (dot != std::string_view::npos) {
            std::size_t next = item.find('.', dot + 1);
            // For "picture.width(200).height(100)", dot is 7 and next is 18, so mod is the 10
            // characters "width(200)". With open at 5, the number is the 10 - 5 - 2 = 3 characters
            // from position 6. When next is npos, it serves as the length and takes the rest.
            std::string_view mod = item.substr(dot + 1, next == std::string_view::npos ? next : next - dot - 1);
            std::size_t open = mod.find('(');
            if (open == std::string_view::npos || mod.back() != ')') return std::nullopt;
            int value = 0;
            if (!parseInt(mod.substr(open + 1, mod.size() - open - 2), value)) return std::nullopt;
            f.modifiers[std::string(mod.substr(0, open))] = value;
            dot = next;
        }
        out.push_back(std::move(f));
        at = end + 1;
    }
    return out;
}

// None of these characters needs escaping in a URL, and pictureUrl relies on that by inserting the
// id as it is. Widening the set means escaping there and decoding in publicPicture's path.
bool validUserId(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '_' || c == '-';
    });
}

// Rejects ASCII control characters only; bytes from 0x80 up pass, so UTF-8 letters are allowed.
bool printable(const std::string& s) {
    return std::none_of(s.begin(), s.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

/// Fifteen decimal digits, the look of the network's ids.
std::string newNumericId() {
    std::string id;
    // The first digit is drawn from 1 to 9, so the id has no leading zero. Uniqueness is not
    // checked here: callers draw again when the store reports a conflict.
    id += static_cast<char>('1' + randombytes_uniform(9));
    for (int i = 1; i < 15; ++i) id += static_cast<char>('0' + randombytes_uniform(10));
    return id;
}

std::string pictureUrl(std::string_view origin, const std::string& userId, int size) {
    return std::string(origin) + "/social/picture/" + userId + "?size=" + std::to_string(size);
}

json pictureJson(std::string_view origin, const std::string& userId, const Field& f) {
    auto get = [&](const char* key, int fallback) {
        auto it = f.modifiers.find(key);
        return it == f.modifiers.end() ? fallback : it->second;
    };
    // A missing height follows the width, and the larger side wins: width(200) gives 200,
    // height(80) alone gives max(50, 80) = 80. Clamping here as well as in profilePicturePng keeps
    // the reported width and height equal to the picture the URL delivers.
    int w = get("width", 50), h = get("height", w);
    int size = std::clamp(std::max(w, h), kMinPictureSize, kMaxPictureSize);
    return {{"data",
             {{"url", pictureUrl(origin, userId, size)},
              {"width", size},
              {"height", size},
              {"is_silhouette", false}}}};
}

}  // namespace

// One request, owned as copies for the length of a handle() call and passed to the handlers by
// reference.
struct SocialProvider::Call {
    std::string method;
    std::string path;
    std::map<std::string, std::string> query;
    std::string authorization;
    std::string contentType;
    std::string body;
    // Put in front of "/social/picture/" to make absolute picture URLs.
    std::string origin;
    // The client's address, the key for the per-address limiters.
    std::string peer;

    /// The body as fields: JSON object members (strings only) or a form.
    std::optional<json> bodyJson() const {
        // A substring search, so a suffix such as "; charset=utf-8" does not matter. Form values
        // come out as strings, whereas a JSON body keeps the types it was sent with; handlers
        // therefore check is_string() before they read a member.
        if (contentType.find("application/x-www-form-urlencoded") != std::string::npos) {
            json j = json::object();
            for (auto& [k, v] : parseForm(body)) j[k] = v;
            return j;
        }
        // An empty body counts as {}, so the handler complains about the missing field and not
        // about the syntax. The `false` makes a parse error return a discarded value instead of
        // throwing.
        json j = json::parse(body.empty() ? std::string("{}") : body, nullptr, false);
        if (j.is_discarded() || !j.is_object()) return std::nullopt;
        return j;
    }
};

SocialProvider::SocialProvider(ServerContext& ctx)
    : ctx_(ctx),
      opsLimit_(crypto_pwhash_OPSLIMIT_INTERACTIVE),
      memLimit_(crypto_pwhash_MEMLIMIT_INTERACTIVE),
      userFailures_(ctx.settings.signInFailuresPerAccount, std::chrono::seconds(1),
                    ctx.settings.signInMaxDelay, std::chrono::hours(1)),
      addressFailures_(ctx.settings.signInFailuresPerAddress, std::chrono::seconds(1),
                       ctx.settings.signInMaxDelay, std::chrono::hours(1)),
      creations_(ctx.settings.accountCreationsPerHour, std::chrono::hours(1)) {
    // libsodium must be initialised before the password hashing and random ids below. It returns 1
    // if that was already done, so only a negative value is a failure. `rc` is unused where NDEBUG
    // removes the assert.
    [[maybe_unused]] int rc = sodium_init();
    assert(rc >= 0 && "libsodium failed to initialise");
}

// Affects hashes made from now on. Each stored hash string carries its own cost parameters, so
// older passwords still verify after a change.
void SocialProvider::setPasswordCost(unsigned long long opsLimit, std::size_t memLimit) {
    opsLimit_ = opsLimit;
    memLimit_ = memLimit;
}

// Names the two routes whose handlers run the deliberately slow crypto_pwhash functions; keep it
// in step with handle(). It sees no method, so a GET on these paths also gives true, although
// handle() answers that with 404.
bool SocialProvider::hashesPassword(std::string_view path) {
    return path == "/social/api/CreateUser" || path == "/social/oauth/access_token";
}

// Maps paths to a fixed set of labels, so user ids within a path never create new ones. The views
// point at string literals and stay valid.
std::string_view SocialProvider::metricLabel(std::string_view path) {
    if (path == "/social/api/CreateUser") return "social_create_user";
    if (path == "/social/api/AddFriend") return "social_add_friend";
    if (path == "/social/oauth/access_token") return "social_access_token";
    if (path.rfind("/social/graph/", 0) == 0) return "social_graph";
    if (path.rfind("/social/picture/", 0) == 0) return "social_picture";
    return "social_other";
}

SocialReply SocialProvider::handle(std::string_view method, std::string_view path,
                                   std::string_view query, std::string_view authorization,
                                   std::string_view contentType, std::string_view body,
                                   std::string_view origin, std::string_view peer) {
    Call c;
    c.method = std::string(method);
    c.path = std::string(path);
    c.query = parseForm(query);
    c.authorization = std::string(authorization);
    c.contentType = std::string(contentType);
    c.body = std::string(body);
    c.origin = std::string(origin);
    c.peer = std::string(peer);
    const bool get = c.method == "GET", post = c.method == "POST";

    // A known path with the wrong method matches none of these tests and falls through to the 404
    // at the end; below "/social/graph/" it ends in the 400 instead.
    if (path == "/social/api/CreateUser" && post) return createUser(c);
    if (path == "/social/api/AddFriend" && post) return addFriend(c);
    if (path == "/social/oauth/access_token" && post) return accessToken(c);

    constexpr std::string_view kPicture = "/social/picture/";
    if (path.rfind(kPicture, 0) == 0 && get) return publicPicture(c, std::string(path.substr(kPicture.size())));

    constexpr std::string_view kGraph = "/social/graph/";
    if (path.rfind(kGraph, 0) == 0) {
        std::string node(path.substr(kGraph.size()));
        while (!node.empty() && node.back() == '/') node.pop_back();
        if (node == "me" && get) return graphMe(c);
        if (node == "me/invitable_friends" && get) return invitableFriends(c);
        if (node == "me/apprequests" && post) return appRequests(c);
        // Cuts at the first slash: "1234/picture" gives user "1234", while "a/b/picture" leaves
        // "/b/picture" and is refused.
        const auto slash = node.find('/');
        if (slash != std::string::npos && node.substr(slash) == "/picture" && get)
            return graphPicture(c, node.substr(0, slash));
        return graphError(400, "GraphMethodException", 100, "unsupported request");
    }
    return graphError(404, "GraphMethodException", 803, "no such path");
}

// Shared by the token-protected handlers and verify(). The store is asked for the token's hash,
// never for the token itself, and is given the current time for the expiry. A missing header,
// another scheme, a wrong length and an unknown token all give nullopt. A short header is no
// problem: the first substr just returns less, and the second is reached only after the prefix
// matched.
std::optional<std::string> SocialProvider::userOfToken(std::string_view authorization) {
    constexpr std::string_view kBearer = "Bearer ";
    if (authorization.substr(0, kBearer.size()) != kBearer) return std::nullopt;
    std::string_view token = authorization.substr(kBearer.size());
    if (token.size() != 64) return std::nullopt;
    return ctx_.store.lookupSocialToken(hashToken(token), nowUnix());
}

// The order matters: the fields are checked first, so a malformed request uses up none of the
// address's allowance, and the allowance is taken before hashing, so a refused request costs no
// hashing work.
SocialReply SocialProvider::createUser(Call& c) {
    auto body = c.bodyJson();
    if (!body) return badParameter("the body must be a JSON object or a form");
    auto str = [&](const char* key) -> std::optional<std::string> {
        if (!body->contains(key) || !(*body)[key].is_string()) return std::nullopt;
        return (*body)[key].get<std::string>();
    };
    auto first = str("firstName");
    auto password = str("password");
    // size() counts bytes, here and in the limits below.
    if (!first || first->empty() || first->size() > 50 || !printable(*first))
        return badParameter("firstName must have 1 to 50 printable characters");
    if (!password || password->size() < 6 || password->size() > 1024)
        return badParameter("password must have 6 to 1024 characters");
    auto wanted = str("userId");
    if (wanted && !validUserId(*wanted))
        return badParameter("userId must have 1 to 64 letters, digits, '.', '_' or '-'");

    // The same per-address limit on new accounts as the backend's.
    if (!creations_.tryTake(c.peer, SteadyClock::now())) {
        auto r = graphError(429, "OAuthException", 4, "too many new users from this address; try later");
        // At least 1, so the client is never told to retry after zero seconds.
        r.retryAfterSeconds = static_cast<int>(
            std::max<std::int64_t>(1, creations_.retryAfter(c.peer, SteadyClock::now()).count()));
        return r;
    }
    // crypto_pwhash_str picks a random salt and writes a NUL-terminated string holding salt, cost
    // and hash. It fails mainly when it cannot get memLimit_ bytes of memory. The resize
    // afterwards cuts the unused zero bytes, so they are not stored.
    std::string hash(crypto_pwhash_STRBYTES, '\0');
    if (crypto_pwhash_str(hash.data(), password->data(), password->size(), opsLimit_, memLimit_) != 0)
        return internalError();
    hash.resize(std::strlen(hash.c_str()));
    SocialUserRecord user;
    user.firstName = *first;
    user.passwordHash = hash;
    // A generated id may collide with a taken one: draw again a few times.
    for (int attempt = 0; attempt < 4; ++attempt) {
        user.userId = wanted ? *wanted : newNumericId();
        // The store alone decides whether an id is taken; there is no lookup beforehand that a
        // second request could overtake. A conflict on a chosen id ends the loop at once, since
        // trying the same id again cannot help.
        auto st = ctx_.store.createSocialUser(user);
        if (st == StoreStatus::Ok) return answer({{"userId", user.userId}});
        if (st != StoreStatus::Conflict) return internalError();
        if (wanted) {
            creations_.refund(c.peer);  // nobody was made
            return graphError(409, "GraphMethodException", 100, "this user id is taken");
        }
    }
    return internalError();
}

SocialReply SocialProvider::addFriend(Call& c) {
    auto me = userOfToken(c.authorization);
    if (!me) return graphError(401, "OAuthException", 190, "invalid access token");
    auto body = c.bodyJson();
    if (!body || !body->contains("userId") || !(*body)["userId"].is_string())
        return badParameter("userId is required");
    std::string other = (*body)["userId"].get<std::string>();
    // Checked before the store is touched, so no one can end up in their own friend list through
    // this call.
    if (other == *me) return badParameter("a user cannot befriend itself");
    auto st = ctx_.store.askSocialFriend(*me, other);
    if (st == StoreStatus::NotFound) return notFound();
    if (st != StoreStatus::Ok) return internalError();
    // The ask can succeed without making a friendship yet. The list is read back afterwards, and
    // `friends` is true only if the other user is now in it; otherwise the reply is still a 200,
    // with false.
    bool mutual = false;
    for (const auto& f : ctx_.store.socialFriends(*me)) mutual = mutual || f.userId == other;
    return answer({{"friends", mutual}});
}

// Trades user id and password for a bearer token. Fields and scopes are checked first, so a
// malformed request never counts as a failed sign-in; then come the waits, and only after them the
// costly password check.
SocialReply SocialProvider::accessToken(Call& c) {
    auto body = c.bodyJson();
    if (!body) return badParameter("the body must be a form or a JSON object");
    auto str = [&](const char* key) {
        return body->contains(key) && (*body)[key].is_string() ? (*body)[key].get<std::string>()
                                                               : std::string();
    };
    const std::string userId = str("user_id");
    const std::string password = str("password");
    // The same upper limits as in createUser, so an account made there can sign in here.
    if (userId.empty() || password.empty() || userId.size() > 64 || password.size() > 1024)
        return badParameter("user_id and password are required");

    // Every permission asked for must be one the network knows.
    std::vector<std::string> scopes;
    {
        // Empty pieces and repeats are dropped, and public_profile is put first if it was not
        // asked for; no scope at all gives just ["public_profile"]. The list is echoed in the
        // reply but not passed to putSocialToken, so the store gets no scopes with the token.
        std::string scope = str("scope");
        std::size_t at = 0;
        while (at < scope.size()) {
            std::size_t end = scope.find(',', at);
            if (end == std::string::npos) end = scope.size();
            std::string s = scope.substr(at, end - at);
            if (!s.empty()) {
                bool known = std::any_of(std::begin(kKnownPermissions), std::end(kKnownPermissions),
                                         [&](const char* p) { return s == p; });
                if (!known) return badParameter("unknown permission: " + s.substr(0, 40));
                if (std::find(scopes.begin(), scopes.end(), s) == scopes.end()) scopes.push_back(s);
            }
            at = end + 1;
        }
        if (std::find(scopes.begin(), scopes.end(), "public_profile") == scopes.end())
            scopes.insert(scopes.begin(), "public_profile");
    }

    // The same growing waits as the backend's e-mail sign-in: a guesser gets
    // slower answers, not more CPU.
    auto now = SteadyClock::now();
    // The longer of the two waits applies: one follows the address across accounts, the other the
    // account across addresses.
    auto wait = std::max(addressFailures_.waitFor(c.peer, now), userFailures_.waitFor(userId, now));
    if (wait.count() > 0) {
        auto r = graphError(429, "OAuthException", 4, "too many failed sign-ins; try later");
        r.retryAfterSeconds = static_cast<int>(wait.count());
        return r;
    }
    auto user = ctx_.store.socialUser(userId);
    // An unknown user and a wrong password share this branch: both count against the address and
    // the id, and both get the same reply.
    if (!user || crypto_pwhash_str_verify(user->passwordHash.c_str(), password.data(), password.size()) != 0) {
        addressFailures_.failed(c.peer, now);
        userFailures_.failed(userId, now);
        return graphError(401, "OAuthException", 101, "wrong user id or password");
    }
    // Only the account is cleared. The address keeps its failures, so signing in to one account
    // does not wipe out those made against others.
    userFailures_.succeeded(userId);
    std::string token = generateToken();
    // Only the hash is stored, so this reply is the one place the plain token appears; a lost
    // token cannot be read back and needs a new sign-in.
    if (ctx_.store.putSocialToken(hashToken(token), user->userId, nowUnix() + tokenTtl_.count()) != StoreStatus::Ok)
        return internalError();
    return answer({{"access_token", token},
                   {"token_type", "bearer"},
                   {"expires_in", tokenTtl_.count()},
                   {"user_id", user->userId},
                   {"granted_scopes", scopes}});
}

SocialReply SocialProvider::graphMe(Call& c) {
    auto me = userOfToken(c.authorization);
    if (!me) return graphError(401, "OAuthException", 190, "invalid access token");
    auto user = ctx_.store.socialUser(*me);
    // A token whose user is gone gets the same answer as a bad token.
    if (!user) return graphError(401, "OAuthException", 190, "invalid access token");
    auto it = c.query.find("fields");
    auto fields = parseFields(it == c.query.end() ? std::string("id,name") : it->second);
    if (!fields) return badParameter("malformed fields");
    // `id` is always in the reply, even if `fields` leaves it out; an empty `fields` value gives
    // the id alone. Both name fields are filled from firstName, the one name kept.
    json out = {{"id", user->userId}};
    for (const Field& f : *fields) {
        if (f.name == "id") continue;
        if (f.name == "first_name") out["first_name"] = user->firstName;
        else if (f.name == "name") out["name"] = user->firstName;
        else if (f.name == "picture") out["picture"] = pictureJson(c.origin, user->userId, f);
        else if (f.name == "email") continue;  // no e-mail is kept here; the network leaves it out too
        else return badParameter("unknown field: " + f.name.substr(0, 40));
    }
    return answer(out);
}

// Needs a valid token, but not that of the pictured user.
SocialReply SocialProvider::graphPicture(Call& c, const std::string& userId) {
    if (!userOfToken(c.authorization)) return graphError(401, "OAuthException", 190, "invalid access token");
    auto user = ctx_.store.socialUser(userId);
    if (!user) return notFound();
    // Each side defaults to 50 on its own and the larger one wins, so width=20 alone still gives
    // 50. In pictureJson the height follows the width, and width(20) gives 20.
    int w = 50, h = 50;
    if (auto it = c.query.find("width"); it != c.query.end() && !parseInt(it->second, w))
        return badParameter("width must be a number");
    if (auto it = c.query.find("height"); it != c.query.end() && !parseInt(it->second, h))
        return badParameter("height must be a number");
    return png(profilePicturePng(user->userId, std::max(w, h)));
}

// Serves the URLs that pictureUrl builds. It asks for no token, so they open without an
// Authorization header. The id comes straight from the path and is therefore checked before the
// store sees it.
SocialReply SocialProvider::publicPicture(Call& c, const std::string& userId) {
    if (!validUserId(userId)) return notFound();
    auto user = ctx_.store.socialUser(userId);
    if (!user) return notFound();
    int size = 50;
    if (auto it = c.query.find("size"); it != c.query.end() && !parseInt(it->second, size))
        return badParameter("size must be a number");
    return png(profilePicturePng(user->userId, size));
}

SocialReply SocialProvider::invitableFriends(Call& c) {
    auto me = userOfToken(c.authorization);
    if (!me) return graphError(401, "OAuthException", 190, "invalid access token");
    int limit = 25;
    // parseInt runs first and fills `limit`, so the `< 1` test sees the parsed number; 0 and
    // negative values are refused.
    if (auto it = c.query.find("limit"); it != c.query.end() && (!parseInt(it->second, limit) || limit < 1))
        return badParameter("limit must be a positive number");
    auto it = c.query.find("fields");
    auto fields = parseFields(it == c.query.end() ? std::string("id,name") : it->second);
    if (!fields) return badParameter("malformed fields");
    json data = json::array();
    for (const auto& f : ctx_.store.socialFriends(*me)) {
        // Counts entries already added, not friends visited, so skipped players do not use up the
        // limit.
        if (static_cast<int>(data.size()) >= limit) break;
        // Friends who already play are found through the game, not invited.
        if (f.authorisedAt != 0) continue;
        // Unlike graphMe, an entry holds only the fields asked for, so the id is missing unless
        // `fields` names it.
        json e = json::object();
        for (const Field& field : *fields) {
            if (field.name == "id") e["id"] = f.userId;
            else if (field.name == "name" || field.name == "first_name") e[field.name] = f.firstName;
            else if (field.name == "picture") e["picture"] = pictureJson(c.origin, f.userId, field);
            else return badParameter("unknown field: " + field.name.substr(0, 40));
        }
        data.push_back(std::move(e));
    }
    return answer({{"data", data}});
}

SocialReply SocialProvider::appRequests(Call& c) {
    auto me = userOfToken(c.authorization);
    if (!me) return graphError(401, "OAuthException", 190, "invalid access token");
    auto body = c.bodyJson();
    if (!body) return badParameter("the body must be a JSON object or a form");
    if (!body->contains("message") || !(*body)["message"].is_string())
        return badParameter("message is required");
    std::string message = (*body)["message"].get<std::string>();
    if (message.empty() || message.size() > 500) return badParameter("message must have 1 to 500 characters");

    std::vector<std::string> to;
    // JSON clients may send an array; a form can only carry a string, so a comma-separated list
    // works too. Any other type leaves `to` empty and fails the count check below.
    if (body->contains("to") && (*body)["to"].is_array()) {
        for (const auto& v : (*body)["to"]) {
            if (!v.is_string()) return badParameter("to must list user ids");
            to.push_back(v.get<std::string>());
        }
    } else if (body->contains("to") && (*body)["to"].is_string()) {
        std::string list = (*body)["to"].get<std::string>();
        std::size_t at = 0;
        while (at < list.size()) {
            std::size_t end = list.find(',', at);
            if (end == std::string::npos) end = list.size();
            if (end > at) to.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    }
    // unique() removes only neighbours, hence the sort. "b,a,b" becomes [a, b], and the limit of
    // 50 applies after repeats are gone.
    std::sort(to.begin(), to.end());
    to.erase(std::unique(to.begin(), to.end()), to.end());
    if (to.empty() || to.size() > 50) return badParameter("to must name 1 to 50 recipients");

    // Only friends can be asked.
    std::set<std::string> friends;
    // The friend list is fetched once for all recipients. A single stranger refuses the whole
    // request before anything is stored.
    for (const auto& f : ctx_.store.socialFriends(*me)) friends.insert(f.userId);
    for (const auto& r : to)
        if (!friends.count(r)) return graphError(400, "GraphMethodException", 2, "a recipient is not a friend");

    SocialRequestRecord request;
    request.senderId = *me;
    request.recipients = to;
    request.message = message;
    request.createdMs = nowMillis();
    // A conflict means the random id is taken, so each round draws a new one; any other store
    // error ends the attempt.
    for (int attempt = 0; attempt < 4; ++attempt) {
        request.requestId = newNumericId();
        auto st = ctx_.store.putSocialRequest(request);
        if (st == StoreStatus::Ok) return answer({{"request", request.requestId}, {"to", to}});
        if (st != StoreStatus::Conflict) return internalError();
    }
    return internalError();
}

// The in-process counterpart of the bearer check: it rebuilds the header text so that userOfToken
// applies the same rules. An identity is returned only after the user has been marked as
// authorised; if that write fails, the caller gets nullopt, just as for a bad token.
std::optional<SocialIdentity> SocialProvider::verify(const std::string& accessToken) {
    auto me = userOfToken("Bearer " + accessToken);
    if (!me) return std::nullopt;
    auto user = ctx_.store.socialUser(*me);
    if (!user) return std::nullopt;
    // The game asks about a token only when its owner signs in to play: from
    // now on this user is found through the game, no longer invited.
    if (ctx_.store.markSocialUserAuthorised(user->userId) != StoreStatus::Ok) return std::nullopt;
    SocialIdentity id;
    id.userId = user->userId;
    id.name = user->firstName;
    for (const auto& f : ctx_.store.socialFriends(user->userId)) id.friendUserIds.push_back(f.userId);
    return id;
}

// A plain lookup by id that asks for no token. The message and creation time are left out of the
// result.
std::optional<SocialAppRequest> SocialProvider::appRequest(const std::string& requestId) {
    auto r = ctx_.store.socialRequest(requestId);
    if (!r) return std::nullopt;
    return SocialAppRequest{r->requestId, r->senderId, r->recipients};
}

}  // namespace bs::server::social
