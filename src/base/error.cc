// Error values: text, wrapping, joining and identity.
#include "base/error.h"

namespace tessel {

namespace {
// Errors are handles to shared, immutable nodes or to sentinels; wrapped errors form a tree that
// Is searches. This empty list is never freed, so references to it stay valid even during static
// destruction.
const std::vector<Error>& noErrors() {
  static const std::vector<Error>* empty = new std::vector<Error>();
  return *empty;
}
}  // namespace

std::string Error::Text() const {
  if (node_) return node_->text;
  if (sentinel_) return sentinel_->text;
  return {};
}

const std::vector<Error>& Error::Unwrap() const {
  return node_ ? node_->wrapped : noErrors();
}

Error Error::Make(std::string text, std::vector<Error> wrapped) {
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(text), std::move(wrapped), {}});
  return e;
}

Error NewError(std::string text) {
  return Error::Make(std::move(text));
}

// Depth first: the error itself, then each wrapped one. Two empty errors match; an empty one never
// matches a real one.
bool Is(const Error& err, const Error& target) {
  if (!err || !target) return !err && !target;
  if (err.SameAs(target)) return true;
  for (const Error& inner : err.Unwrap()) {
    if (Is(inner, target)) return true;
  }
  return false;
}

Error Join(const std::vector<Error>& errs) {
  std::vector<Error> kept;
  std::string text;
  for (const Error& e : errs) {
    if (!e) continue;
    // Testing kept rather than text keeps the separator after an error with empty text. Errors a,
    // none, b give "a", newline, "b".
    if (!kept.empty()) text += '\n';
    text += e.Text();
    kept.push_back(e);
  }
  if (kept.empty()) return {};
  return Error::Make(std::move(text), std::move(kept));
}

}  // namespace tessel
