// A GitHub of our own on 127.0.0.1 for the tests of --github-release: an API
// host answering the REST paths with JSON of the recorded shape (releases,
// latest, by tag, the repository), a web host whose download addresses
// redirect to a storage host, as github.com's do, and the storage host that
// serves the packages. Private repositories answer 404 without the token, as
// GitHub does. Every request is recorded with the host it reached and the
// Authorization header it carried, so a test can see where a token went.
#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/test_dir.h"

namespace feedsmith::testing {

// Plays GitHub's side of a release download and keeps a log of the requests made. A test describes
// repositories with the plain structs and hands them to add(), which gives each asset a number,
// its index in assetsById_. The API routes turn releases into JSON that carries those numbers, the
// asset routes redirect to /blob/ and the number on the storage server, and that server reads the
// file from disk. The servers run on threads of their own, so add(), seen() and answer() lock
// mutex_ around the shared state.
struct FakeAsset {
  std::string name;
  std::filesystem::path file;                            // served by the storage host; a missing file answers 404 there
  std::string contentType = "application/octet-stream";  // what the storage host says it serves
};

struct FakeRelease {
  // publishedAt also fills created_at in the JSON; a draft reports null as its published_at.
  std::string tag, body, publishedAt = "2026-11-30T09:15:00Z";
  bool draft = false, prerelease = false;
  std::vector<FakeAsset> assets;
};

struct FakeRepository {
  bool isPrivate = false;
  // The order matters: the latest route returns the first entry that is neither a draft nor a
  // prerelease, without comparing dates.
  std::vector<FakeRelease> releases;  // newest first
  // Answer every API request with this refusal instead: 403 or 429, with x-ratelimit-remaining: 0.
  int rateLimited = 0;
};

struct SeenRequest {
  std::string host;  // "api", "web" or "storage"
  std::string path, authorization, accept;
};

// Ready once constructed: the ports are bound and the server threads started, so the address
// methods can be used at once. Repositories can be added afterwards, while the servers run.
class FakeGitHub {
 public:
  static inline const std::string kToken = "ghp_s3cretTokenValue";

  FakeGitHub() {
    // Changes the environment of the whole test process, so that a proxy configured on the machine
    // is not used for these local addresses.
    setenv("NO_PROXY", "127.0.0.1", 1);
    record(api_, "api");
    record(web_, "web");
    record(storage_, "storage");
    // Nothing suitable gives null, which answer() turns into 404. The return type is spelled out
    // because the two returns differ in type, json and nullptr.
    api_.Get(R"(/repos/([^/]+)/([^/]+)/releases/latest)", [this](const httplib::Request& req, httplib::Response& res) {
      answer(req, res, [](const FakeRepository& repo, const FakeGitHub& self) -> nlohmann::json {
        for (const FakeRelease& r : repo.releases)
          if (!r.draft && !r.prerelease) return self.releaseJson(r);
        return nullptr;
      });
    });
    api_.Get(R"(/repos/([^/]+)/([^/]+)/releases/tags/(.+))",
             [this](const httplib::Request& req, httplib::Response& res) {
               // Copied out of the request and captured by value for the builder. The pattern (.+)
               // lets a tag contain slashes, such as "app/1.0".
               const std::string tag = req.matches[3];
               answer(req, res, [tag](const FakeRepository& repo, const FakeGitHub& self) -> nlohmann::json {
                 for (const FakeRelease& r : repo.releases)
                   if (r.tag == tag && !r.draft) return self.releaseJson(r);
                 return nullptr;
               });
             });
    api_.Get(R"(/repos/([^/]+)/([^/]+)/releases)", [this](const httplib::Request& req, httplib::Response& res) {
      // Drafts are listed here, unlike in the two routes above. A repository without releases
      // yields an empty array, not null, so the answer is 200 with [] and not 404.
      answer(req, res, [](const FakeRepository& repo, const FakeGitHub& self) -> nlohmann::json {
        nlohmann::json list = nlohmann::json::array();
        for (const FakeRelease& r : repo.releases) list.push_back(self.releaseJson(r));
        return list;
      });
    });
    api_.Get(R"(/repos/([^/]+)/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
      answer(req, res, [](const FakeRepository& repo, const FakeGitHub&) -> nlohmann::json {
        return {{"private", repo.isPrivate}};
      });
    });
    // An asset through the API: with Accept: application/octet-stream, a redirect to storage.
    api_.Get(R"(/repos/([^/]+)/([^/]+)/releases/assets/(\d+))",
             [this](const httplib::Request& req, httplib::Response& res) {
               const FakeRepository* repo = visible(req);
               const std::size_t id = std::stoul(req.matches[3]);
               // The id is an index, so it must be below the number of assets. The Accept header
               // has to match exactly, and a repository the caller may not see gives the same 404
               // as an unknown id.
               if (!repo || id >= assetsById_.size() || req.get_header_value("Accept") != "application/octet-stream") {
                 res.status = 404;
                 return;
               }
               res.set_redirect(storageUrl("/blob/" + std::to_string(id)));
             });
    // browser_download_url: public repositories only, a redirect to storage.
    web_.Get(R"(/([^/]+)/([^/]+)/releases/download/([^/]+)/(.+))",
             [this](const httplib::Request& req, httplib::Response& res) {
               std::lock_guard lock(mutex_);
               const auto found = repositories_.find(std::string(req.matches[1]) + "/" + std::string(req.matches[2]));
               // The token is not looked at here: a private repository answers 404 on the web host
               // even to a request that carries it, so its assets have to come through the API
               // route.
               if (found == repositories_.end() || found->second.isPrivate) {
                 res.status = 404;
                 return;
               }
               for (std::size_t id = 0; id < assetsById_.size(); ++id)
                 if (assetsById_[id].name == std::string(req.matches[4]))
                   return res.set_redirect(storageUrl("/blob/" + std::to_string(id)));
               res.status = 404;
             });
    storage_.Get(R"(/blob/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      const std::size_t id = std::stoul(req.matches[1]);
      // The file is checked at request time, so a test can delete or create it after add().
      if (id >= assetsById_.size() || !std::filesystem::is_regular_file(assetsById_[id].file)) {
        res.status = 404;
        return;
      }
      res.set_content(readFile(assetsById_[id].file), assetsById_[id].contentType);
    });
    // Binding comes after the routes are registered and before the threads start. The port numbers
    // are therefore known when the constructor returns, and connections made before a thread
    // begins to listen find a bound port.
    for (auto [server, port] :
         {std::pair{&api_, &apiPort_}, std::pair{&web_, &webPort_}, std::pair{&storage_, &storagePort_}})
      *port = server->bind_to_any_port("127.0.0.1");
    threads_.emplace_back([this] { api_.listen_after_bind(); });
    threads_.emplace_back([this] { web_.listen_after_bind(); });
    threads_.emplace_back([this] { storage_.listen_after_bind(); });
  }
  ~FakeGitHub() {
    // stop() makes the listening calls return so that the joins can finish. Both must happen here,
    // before the servers and the state their handlers use are destroyed.
    api_.stop();
    web_.stop();
    storage_.stop();
    for (std::thread& t : threads_) t.join();
  }
  // The handlers and threads hold a pointer to this object, so a copy would not have servers of
  // its own.
  FakeGitHub(const FakeGitHub&) = delete;
  FakeGitHub& operator=(const FakeGitHub&) = delete;

  void add(const std::string& name, FakeRepository repository) {
    std::lock_guard lock(mutex_);
    // Assets are copied before the repository is moved away. Numbers run on across repositories:
    // after one with two assets (0 and 1), the next starts at 2. Entries are only appended, so
    // numbers already handed out stay valid.
    for (FakeRelease& release : repository.releases)
      for (FakeAsset& asset : release.assets) assetsById_.push_back(asset);
    repositories_[name] = std::move(repository);
  }

  // What GITHUB_API_URL is set to.
  std::string apiUrl() const { return "http://127.0.0.1:" + std::to_string(apiPort_); }
  std::string webUrl(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(webPort_) + path; }
  std::string storageUrl(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(storagePort_) + path;
  }
  // The public address of an asset, as browser_download_url gives it.
  std::string downloadUrl(const std::string& repository, const std::string& tag, const std::string& name) const {
    return webUrl("/" + repository + "/releases/download/" + tag + "/" + name);
  }

  // Returns a copy made under the lock, so a test can go through it while requests still arrive.
  std::vector<SeenRequest> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void record(httplib::Server& server, std::string host) {
    // Runs ahead of the routes and returns Unhandled so that routing goes on, which means requests
    // that end in 404 are logged too. The lock is released on return; the route handlers lock the
    // same mutex, which is not recursive.
    server.set_pre_routing_handler([this, host](const httplib::Request& req, httplib::Response&) {
      std::lock_guard lock(mutex_);
      seen_.push_back({host, req.path, req.get_header_value("Authorization"), req.get_header_value("Accept")});
      return httplib::Server::HandlerResponse::Unhandled;
    });
  }

  // The repository the request names, when it may see it (a private one needs the token).
  const FakeRepository* visible(const httplib::Request& req) const {
    // Relies on the first two groups of the route's pattern being owner and name, joined as the
    // key that add() was given, such as "o/r". A new route that calls this must keep those groups.
    const auto found = repositories_.find(std::string(req.matches[1]) + "/" + std::string(req.matches[2]));
    if (found == repositories_.end()) return nullptr;
    // A missing token looks the same to the caller as a missing repository, so both end in 404.
    if (found->second.isPrivate && req.get_header_value("Authorization") != "Bearer " + kToken) return nullptr;
    return &found->second;
  }

  template <typename Build>
  void answer(const httplib::Request& req, httplib::Response& res, Build build) {
    // Held while build runs, so a builder and what it calls, such as releaseJson(), must not lock
    // mutex_ or call seen() or add(), or the thread would deadlock.
    std::lock_guard lock(mutex_);
    const FakeRepository* repo = visible(req);
    // Tested after visibility: a private repository asked for without the token gives 404 even
    // when it is set to refuse.
    if (repo && repo->rateLimited != 0) {
      res.status = repo->rateLimited;
      res.set_header("x-ratelimit-remaining", "0");
      res.set_header("x-ratelimit-reset", "1800000000");
      res.set_content(R"({"message":"API rate limit exceeded"})", "application/json");
      return;
    }
    const nlohmann::json body = repo ? build(*repo, *this) : nlohmann::json(nullptr);
    if (body.is_null()) {
      res.status = 404;
      res.set_content(R"({"message":"Not Found"})", "application/json");
      return;
    }
    res.set_header("x-ratelimit-remaining", "59");
    res.set_content(body.dump(), "application/json; charset=utf-8");
  }

  nlohmann::json releaseJson(const FakeRelease& release) const {
    nlohmann::json assets = nlohmann::json::array();
    for (const FakeAsset& asset : release.assets) {
      std::size_t id = 0;
      // Finds the number add() gave this asset by comparing both name and file, since assets of
      // different releases may share a name.
      while (id < assetsById_.size() && !(assetsById_[id].name == asset.name && assetsById_[id].file == asset.file))
        ++id;
      std::string repository = "o/r";
      // Finds the owner by address, not by content, so the release must be a reference to the one
      // stored in repositories_; a copy would match nothing and keep the default name.
      for (const auto& [name, repo] : repositories_)
        for (const FakeRelease& r : repo.releases)
          if (&r == &release) repository = name;
      assets.push_back({{"url", apiUrl() + "/repos/" + repository + "/releases/assets/" + std::to_string(id)},
                        {"id", id},
                        {"name", asset.name},
                        {"label", nullptr},
                        {"content_type", "application/octet-stream"},
                        {"state", "uploaded"},
                        {"size", 1234},
                        {"browser_download_url", downloadUrl(repository, release.tag, asset.name)}});
    }
    return {{"url", apiUrl() + "/repos/o/r/releases/1"},
            {"tag_name", release.tag},
            {"name", "Release " + release.tag},
            {"draft", release.draft},
            {"prerelease", release.prerelease},
            {"created_at", release.publishedAt},
            {"published_at", release.draft ? nlohmann::json(nullptr) : nlohmann::json(release.publishedAt)},
            {"assets", assets},
            {"body", release.body}};
  }

  httplib::Server api_, web_, storage_;
  int apiPort_ = 0, webPort_ = 0, storagePort_ = 0;
  std::vector<std::thread> threads_;
  // Mutable so that seen(), which is const, can lock it.
  mutable std::mutex mutex_;
  std::map<std::string, FakeRepository> repositories_;
  // The index is the asset's id in the JSON and in the /blob/ addresses, so removing or reordering
  // entries would break addresses already given out.
  std::vector<FakeAsset> assetsById_;
  std::vector<SeenRequest> seen_;
};

}  // namespace feedsmith::testing
