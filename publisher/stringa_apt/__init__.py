"""publisher/apt-repository's parts, one job a module:

  tables   the releases' and targets' tables (the publisher's reader)
  tree     the tree's channel and version
  keys     the signing keys: their listing, expiry and the keyring
  builds   the source package, each release's sbuild, the keyring package
  archive  reprepro's configuration, its suites, by-hash and the signatures
  folder   the publication into the live folder, and its grace period
  run      the programs they run, each called in one place, logged
  cli      the command's options, and the publication's steps in order
"""
