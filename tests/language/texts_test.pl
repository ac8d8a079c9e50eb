#!/usr/bin/perl
# SPDX-License-Identifier: GPL-3.0-or-later
# Every text a person reads has its English, and every English text is read.
# Texts of the core and quarvel-cli: each Chinese string in their sources (as
# xgettext finds them) is a message id of po/en.po, whole (a message is
# never built from pieces), and every message there has English with the
# same parts and no Chinese, and is used by the sources. Texts of the
# window: lupdate finds each tr() text of src/app in
# translations/quarvel_en.ts with a finished English translation, and no
# Chinese string in src/app is left outside tr() or the catalogue. Each text
# that lacks its English is named with its file and line and where to add it.
#   texts_test.pl SOURCE-DIR XGETTEXT LUPDATE
use strict;
use warnings;
use utf8;
use File::Find;
use File::Temp qw(tempdir);
use Encode qw(decode encode);

my ($source, $xgettext, $lupdate) = @ARGV;
binmode STDOUT, ':encoding(UTF-8)';
my @missing;
my $chinese = qr/[\x{3000}-\x{303F}\x{4E00}-\x{9FFF}\x{FF00}-\x{FFEF}]/;

# Files other programs read keep their Chinese whatever the language: the
# allocation report (and the .Cfg, whose code has none).
my %keeps = map { $_ => 1 } ('src/image/allocation_report.cpp');

sub sources_in {
  my ($dir) = @_;
  my @files;
  find(sub { push @files, $File::Find::name if /\.(cpp|h)$/ }, "$source/$dir");
  return sort @files;
}

sub po_unescape {
  my ($s) = @_;
  $s =~ s/\\(["\\nt])/$1 eq 'n' ? "\n" : $1 eq 't' ? "\t" : $1/ge;
  return $s;
}

# msgid => [msgstr, locations] of a .po text.
sub read_po {
  my ($text) = @_;
  my (%entries, $id, $str, $field, @where);
  my $flush = sub {
    $entries{$id} = [$str, [@where]] if defined $id && $id ne '';
    ($id, $str, $field, @where) = (undef, undef, undef);
  };
  for my $line (split /\n/, $text) {
    if ($line =~ /^#: (.*)/) { $flush->() if defined $str; push @where, split ' ', $1; next }
    next if $line =~ /^#/;
    if ($line =~ /^msgid "(.*)"$/) { $flush->() if defined $str; $id = po_unescape($1); $field = \$id; next }
    if ($line =~ /^msgstr "(.*)"$/) { $str = po_unescape($1); $field = \$str; next }
    if ($line =~ /^"(.*)"$/ && $field) { $$field .= po_unescape($1); next }
  }
  $flush->();
  return \%entries;
}

sub slurp { my ($f) = @_; local $/; open my $h, '<:encoding(UTF-8)', $f or die "$f: $!"; return <$h> }

my $catalogue = read_po(slurp("$source/po/en.po"));
for my $id (sort keys %$catalogue) {
  my $english = $catalogue->{$id}[0];
  push @missing, "po/en.po: \"$id\" has no English (msgstr is empty)" if $english eq '';
  push @missing, "po/en.po: the English of \"$id\" is not English: \"$english\"" if $english =~ $chinese;
  # Each part the program puts in is shown once in English: "{}" in order,
  # or "{1}", "{2}"... each exactly once.
  my $parts = () = $id =~ /\{\}/g;
  my @holes = $english =~ /\{(\d*)\}/g;
  my @numbered = sort grep { $_ ne '' } @holes;
  my $fits = @numbered ? (@numbered == @holes && join(',', @numbered) eq join(',', 1 .. $parts))
                       : @holes == $parts;
  push @missing, "po/en.po: the English of \"$id\" does not show its $parts part(s) once each: \"$english\""
    unless $fits;
}

# Every string literal of some files, with where it is.
sub literals {
  my @files = @_;
  return {} unless @files;
  # Its warnings (empty strings, bytes that are not UTF-8 on purpose) are not ours.
  my $command = join ' ', map { "'$_'" } $xgettext, '-a', '-C', '--from-code=UTF-8', '--no-wrap', '-o', '-', @files;
  open my $pipe, '-|', "$command 2>/dev/null" or die "$xgettext: $!";
  local $/;
  my $text = decode('UTF-8', <$pipe>);
  close $pipe or die "$xgettext failed";
  my $found = read_po($text);
  for my $entry (values %$found) { s/^\Q$source\E\/// for @{$entry->[1]}; }
  return $found;
}

# Core and quarvel-cli.
my @core = grep { my $r = $_; $r =~ s/^\Q$source\E\///; !$keeps{$r} && $r !~ m{^src/app/} } sources_in('src');
my $core = literals(@core);
for my $text (sort keys %$core) {
  next unless $text =~ $chinese;
  next if exists $catalogue->{$text};
  for my $where (@{$core->{$text}[1]}) {
    push @missing, "$where: \"$text\" is not a message of po/en.po. Make it one whole message, a Message "
                 . "with {} for each part the program puts in, and add it to po/en.po: msgid the same text, "
                 . "msgstr its English.";
  }
}

# The window: what lupdate finds, against the committed translations.
my $ts = "$source/translations/quarvel_en.ts";
my $work = tempdir(CLEANUP => 1);
system('cp', $ts, "$work/quarvel_en.ts") == 0 or die "cannot copy $ts";
system("\"$lupdate\" -silent -locations absolute -I \"$source/src\" \"$source/src/app\" -ts \"$work/quarvel_en.ts\" >/dev/null 2>&1") == 0
  or die "$lupdate failed";
my $found = slurp("$work/quarvel_en.ts");
my %tr;
while ($found =~ m{<message[^>]*>(.*?)</message>}gs) {
  my $message = $1;
  my ($text) = $message =~ m{<source>(.*?)</source>}s;
  next unless defined $text;
  for ($text) { s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/'/g; s/&amp;/&/g; }
  my @where = $message =~ m{<location filename="([^"]*)" line="(\d+)"/>}g;
  next unless @where;  # no longer in the sources
  $tr{$text} = 1;
  my ($translation) = $message =~ m{(<translation[^>]*>.*?</translation>|<translation[^>]*/>)}s;
  next if $translation && $translation !~ /type="(unfinished|vanished|obsolete)"/ && $translation !~ m{<translation>\s*</translation>|/>$};
  while (my ($file, $line) = splice @where, 0, 2) {
    $file =~ s/^.*?\/src\/app\//src\/app\//;
    push @missing, "$file:$line: \"$text\" has no English. Run `cmake --build build --target quarvel_app_lupdate` "
                 . "(or lupdate -I src src/app -ts translations/quarvel_en.ts) and give it its English in "
                 . "translations/quarvel_en.ts (Qt Linguist, or the <translation> element by hand).";
  }
}
my $app = literals(sources_in('src/app'));
for my $text (sort keys %$app) {
  next unless $text =~ $chinese;
  next if $tr{$text} || exists $catalogue->{$text};
  for my $where (@{$app->{$text}[1]}) {
    push @missing, "$where: \"$text\" is not translated: put it in tr() (QT_TR_NOOP in a table) and give it "
                 . "its English in translations/quarvel_en.ts.";
  }
}

# Every English text is read: each message id appears whole in the sources.
my %used = (%$core, %$app);
for my $id (sort keys %$catalogue) {
  push @missing, "po/en.po: \"$id\" is used nowhere in the sources; remove it" unless exists $used{$id};
}

if (@missing) {
  print "Texts without English:\n", map { (my $m = $_) =~ s/\n/\\n/g; "  $m\n" } @missing;
  exit 1;
}
print "every text of the sources has its English\n";
