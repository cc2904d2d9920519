"""publisher/apt-repository's parts, one job a module.

The commands, a module each (its arguments and its main), read top to
bottom in the order their steps run:

  publish         the commit built for each release, and published
  refresh         the folder re-signed from its state alone
  add-key, extend-key, drop-key
                  the repository's keys changed, and the folder re-signed
                  (add_key, extend_key, drop_key)
  remove-release  a release's suites taken out, after its notice
  build           builds into a builds folder, and no more

What they share:

  cli      the table of the commands, and how a run ends
  steps    the steps of a run: the tree, the state, keys, builds, the
           generation, serving, the summary
  tables   the releases' and targets' tables (the publisher's reader)
  tree     the tree's channel and version
  keys     the signing keys: their listing, expiry and the keyring
  builds   the source package, each release's sbuild, the keyring package
  archive  reprepro's configuration, its suites, by-hash and the signatures
  folder   the publication into the live folder, and its grace period
  state    the state folder's generations
  pages    the folder's index page and README.txt
  paths    folders the caller alone can change, and removals through them
  run      the programs they run, each called in one place, logged
"""
