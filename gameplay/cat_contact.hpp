// gameplay/cat_contact.hpp: the cat's contact rule with a zombie (combo and
// scoring), kept beside the zombies whose kinds it scores.
#pragma once

namespace gv {

class objCat;
class Entity;

/// Runs every frame while `cat` touches `other`: for a zombie, knocks it out
/// and scores the hit while the cat is in orbit; nothing for other kinds.
void catContact(objCat& cat, Entity& other);

}  // namespace gv
