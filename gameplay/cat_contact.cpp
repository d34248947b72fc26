// gameplay/cat_contact.cpp: the cat's contact rule with a zombie. No events of its own.
#include "gameplay/cat_contact.hpp"

namespace gv {

// replaced by the zombies' contact rule
void catContact(objCat&, Entity&) {}

}  // namespace gv
