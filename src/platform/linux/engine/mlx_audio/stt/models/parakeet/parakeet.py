"""The dictation recogniser: the Moonshine "tiny" English model (an encoder
over the sound and a decoder that writes the text piece by piece, with
capitals, punctuation and digits), run by ONNX Runtime (`runtime.py`).

It offers the seams of a transducer's greedy decoder that the speech server
script's word boost acts on: a vocabulary of pieces ("\u2581" opens a word)
with the blank after the last piece (here: the end of the text), a
prediction network (`decoder`: the model's decoder fed one more piece after
the state so far) and a joint network (`joint`: the decoder's natural-log
scores of every piece and of the end), and the per-step decision `step` that
`decode` calls for every piece it writes. A bias added to the scores before
the choice moves the text only among what the model finds likely.

`decode` takes the MDCT rows of a stretch of sound (`audio.py`), so a voice
adapter that scales their bands shapes the sound the model hears.
`generate` finds where a take holds speech with the voice activity detector
(`voice.py`), cuts it into stretches at the speaker's pauses (`stretches.py`;
a take sent again longer is measured from where it stopped: `heard.py`),
decodes the window of speech of each stretch once (`takes.py`) and joins
their texts (`joins.py`); numbers written in digits are given back as words
(`spoken.py`). Tokens are words, timed by
spreading each stretch's sounding span over its words by their length: the
model gives no times of its own.

The model's files and their load are `loading.py`'s.

`forced_alignment` scores takes against the sentences read in them with the
model's own measure: the log probability of the sentence's pieces given the
sound, the measure a voice adapter is fitted to."""

import re

import numpy as np

import mlx.core as mx
from mlx_audio.stt.models.parakeet import stretches as _stretches
from mlx_audio.stt.models.parakeet import take_end as _take_end
from mlx_audio.stt.models.parakeet.allocator import give_back
from mlx_audio.stt.models.parakeet.audio import PreprocessArgs, get_logmel, sound_of
from mlx_audio.stt.models.parakeet.heard import Heard
from mlx_audio.stt.models.parakeet.joins import joined
from mlx_audio.stt.models.parakeet.loading import END_TOKEN, RUNTIME, load_recogniser, vocabulary
from mlx_audio.stt.models.parakeet.loops import (CUT_IN_SOUND, SAID_TWICE, LoopGuard, fewest_pieces, piece_limit,
                                                  repeats_itself)
from mlx_audio.stt.models.parakeet.spoken import spoken
from mlx_audio.stt.models.parakeet.takes import Requests, Stretches, Superseded, digest

WORD_START = "\u2581"
START_TOKEN = 1
# Durations a step may report (frames skipped): the model writes piece after
# piece over the whole stretch, so every step reports the first.
DURATIONS = (0, 1, 2, 3, 4)
UNREACHABLE = -1.0e9
# Silence heard after a stretch whose decode looped, when it is decoded again:
# a decoder that heard a word cut off may not end its text, one that hears the
# speaker fall silent ends it.
SILENCE_AFTER_A_LOOP_SECONDS = 0.5
_BYTE_PIECE = re.compile(r"^<0x([0-9A-Fa-f]{2})>$")
_SENTENCE_END = re.compile(r"(?<=[.!?])\s+")

_STRETCHES = Stretches()
_REQUESTS = Requests(remembered=(_STRETCHES,), idle=give_back)
_HEARD = Heard()
# Stands in the decision of a decode for the rule that speech is not written
# as nothing (`ParakeetTDT.decode`).
_HOLDS_SPEECH = object()
# Stands in the decision of a decode for the rule that a window ending in the
# speaker's pause may hold a phrase said twice (`loops.py`).
_ENDS_IN_PAUSE = object()
# A window whose last sounding frame is this close to the end of the take so
# far was cut while the sound went on (a preview cut inside a word).
CUT_IN_SOUND_SECONDS = 0.1


class Encoded:
    """The encoder's output of one stretch, kept by the runtime until
    released."""

    def __init__(self, handle, frames):
        self.handle = handle
        self.frames = frames

    def release(self):
        if self.handle is not None:
            self.handle.free()


class DecoderState:
    """The decoder after the pieces fed so far (`path`, from the start token):
    the runtime's state (None before the first), the scores of the next
    piece, and the states reached from it by one piece more. The word boost
    looks ahead along pieces that the decode then often writes, so a piece fed
    once after a state is not run again; the states it leads to live until
    this one is released.

    A path that repeats itself, or holds more than `limit` pieces, is not run:
    its state (`ended`) allows only the end of the text. A decode stops there
    anyway (loops.py), and a look-ahead along a word that never ends (a digit
    written again and again) would otherwise run hundreds of steps, each
    holding the keys and values of all the pieces before it.

    A decode lets go of each state once it has gone on past it, and of the
    last when it ends: the runtime keeps a state's keys and values until
    then, and a state the word boost looked ahead from may stay referenced
    until Python's cycle collector runs."""

    def __init__(self, encoded, limit, handle=None, scores=None, path=(), ended=False):
        self.encoded = encoded
        self.limit = limit
        self.handle = handle
        self.scores = scores
        self.path = path
        self.ended = ended
        self.following = {}

    def fed(self, token):
        """The state after `token`, run once."""
        known = self.following.get(token)
        if known is None:
            path = self.path + (token,)
            # The start token is not written.
            if self.ended or len(path) - 1 > self.limit or repeats_itself(path):
                known = DecoderState(self.encoded, self.limit, None, _ended_scores(self.scores.size), path, True)
            else:
                scores, handle = RUNTIME.step(self.encoded.handle, self.handle, token)
                known = DecoderState(self.encoded, self.limit, handle, scores, path)
            self.following[token] = known
        return known

    def release(self, keeping=None):
        """Lets the runtime forget this state and the states reached from it,
        but `keeping` and the states reached from that."""
        if self is keeping:
            return
        for state in self.following.values():
            state.release(keeping)
        self.following = {}
        self.scores = None
        if self.handle is not None:
            self.handle.free()


def _released(state, keeping=None):
    """Releases `state` (but `keeping`) when it is one of ours: a prediction
    network put in place of ours keeps states of its own."""
    if isinstance(state, DecoderState):
        state.release(keeping)


def _rows_of(features):
    """`features` (frames, bands), or one take of them, as float32 rows."""
    values = np.asarray(features, dtype=np.float32)
    return values.reshape(-1, values.shape[-1]) if values.ndim else values.reshape(0, 1)


class _Unmade:
    """The front end's rows of a finished stretch, made only when something
    reads them: its text is found by their digest, kept with the take, and
    a take sent again makes no rows for the stretches it finished before."""

    def __init__(self, make):
        self._make = make
        self._rows = None

    def __array__(self, dtype=None, copy=None):
        if self._rows is None:
            self._rows = self._make()
        return self._rows if dtype is None else self._rows.astype(dtype)


def _ended_scores(size):
    """Scores of `size` pieces under which only the end of the text can follow."""
    scores = np.full(size, UNREACHABLE, dtype=np.float32)
    scores[END_TOKEN] = 0.0
    return scores


class PredictionNetwork:
    """Feeds one piece after a state: the start of the text when `token` is
    None and nothing was fed yet; the blank leaves the state as it is."""

    def __call__(self, token, state):
        current, cell = state
        if token is None:
            if current.scores is not None:
                return current.scores, (current, cell)
            token = START_TOKEN
        following = current.fed(int(np.asarray(token)))
        return following.scores, (following, cell)


class JointNetwork:
    """The decoder's scores as the recogniser's: a score for every piece of the
    vocabulary (special pieces unreachable), the end of the text as the blank,
    then the duration outputs."""

    def __init__(self, vocabulary):
        self.blank = len(vocabulary)
        self.special = np.array([index for index, piece in enumerate(vocabulary)
                                 if piece.startswith("<") and not _BYTE_PIECE.match(piece)], dtype=np.int64)

    def __call__(self, feature, output):
        logits = np.asarray(output, dtype=np.float32)
        scores = np.zeros(self.blank + 1 + len(DURATIONS), dtype=np.float32)
        scores[: self.blank] = logits[: self.blank]
        scores[self.special] = UNREACHABLE
        scores[self.blank] = logits[END_TOKEN]
        return mx.array(scores)


class AlignedToken:
    def __init__(self, text, start, end):
        self.text = text
        self.start = start
        self.end = end
        self.duration = end - start


class AlignedSentence:
    def __init__(self, tokens):
        self.tokens = tokens
        self.text = "".join(token.text for token in tokens).strip()
        self.start = tokens[0].start if tokens else 0.0
        self.end = tokens[-1].end if tokens else 0.0


class AlignedResult:
    """The text of a take; `looped`, for a stretch's decode that was stopped
    repeating itself (a loops.Loop), says why: its text is what came before."""

    def __init__(self, sentences, looped=None):
        self.sentences = sentences
        self.text = " ".join(sentence.text for sentence in sentences).strip()
        self.looped = looped


def _written(pieces):
    """The text that `pieces` spell, byte pieces decoded as UTF-8."""
    out = bytearray()
    for piece in pieces:
        byte = _BYTE_PIECE.match(piece)
        out += bytes([int(byte.group(1), 16)]) if byte else piece.replace(WORD_START, " ").encode("utf-8")
    return out.decode("utf-8", errors="replace").strip()


def _timed_sentences(text, start, end):
    """`text` as sentences of word tokens spread over [start, end] seconds by
    the words' lengths."""
    words = text.split()
    if not words:
        return []
    weights = np.array([len(word) + 1 for word in words], dtype=np.float64)
    edges = start + (end - start) * np.concatenate([[0.0], np.cumsum(weights)]) / weights.sum()
    tokens = [AlignedToken(" " + word, float(edges[i]), float(edges[i + 1])) for i, word in enumerate(words)]
    sentences, taken = [], 0
    for sentence in _SENTENCE_END.split(text):
        count = len(sentence.split())
        if count:
            sentences.append(AlignedSentence(tokens[taken: taken + count]))
            taken += count
    return sentences


def _greedy_tokens(text, ids):
    """`text` as pieces, the longest matching piece at each place, after a word
    start; None when a place matches no piece."""
    target = WORD_START + text.strip().replace(" ", WORD_START)
    longest = max(len(piece) for piece in ids)
    tokens, place = [], 0
    while place < len(target):
        for size in range(min(longest, len(target) - place), 0, -1):
            token = ids.get(target[place: place + size])
            if token is not None:
                tokens.append(token)
                place += size
                break
        else:
            return None
    return tokens


def _speech_window(samples, rate):
    """(begin, end) in samples of the speech of a whole take with its margin:
    from the window of its first stretch of speech to that of its last; the
    whole take when the detector hears none."""
    take = _stretches.Take(rate).continued(samples, RUNTIME.voice)
    windows = [window for window in (take.window(start, end) for start, end in take.stretches()) if window]
    return (windows[0][0], windows[-1][1]) if windows else (0, samples.size)


class ForcedAlignment:
    """Scores takes against the sentences read in them: the model's log
    probability of each sentence's pieces (followed by a full stop and the
    end, as the model writes a sentence) given the take's sound. Higher is
    better. Thread-safe.

    The model hears the speech of a take with the short margin a dictation's
    windows have, not the room around it, where it writes nothing it can be
    held to. The window is found once for each sentence, in the first sound
    scored for it (the take as recorded), and kept for every reshaping of
    that sound a voice adapter tries, so that the score moves with the
    reshaping alone."""

    decoders = 1

    def __init__(self, sentences, vocabulary):
        ids = {piece: index for index, piece in enumerate(vocabulary) if piece and not piece.startswith("<")}
        self._windows = {}
        self._tokens = []
        for text in sentences:
            text = " ".join(str(text).split())
            if text and text[-1] not in ".!?":
                text += "."
            self._tokens.append(_greedy_tokens(text, ids) if text else None)

    def usable(self, index):
        return bool(self._tokens[index])

    def score(self, index, features):
        """The score of MDCT rows `features` as a take of sentence `index`, or
        None when it cannot be scored."""
        if not self.usable(index):
            return None
        samples = sound_of(features)
        if index not in self._windows:
            self._windows[index] = _speech_window(samples, 16000)
        begin, end = self._windows[index]
        samples = samples[begin:end]
        if not _stretches.has_sound(samples, 16000):
            return None
        handle, _ = RUNTIME.encode(samples)
        return RUNTIME.score(handle, self._tokens[index])

    def close(self):
        pass


class ParakeetTDT:
    def __init__(self, name, weights=None):
        self.name = str(name)
        self.weights = dict(weights or {})
        self.preprocessor_config = PreprocessArgs()
        load_recogniser(self.name)
        self.vocabulary = vocabulary(self.name)
        self.blank_id = len(self.vocabulary)
        self.durations = list(DURATIONS)
        self.decoder = PredictionNetwork()
        self.joint = JointNetwork(self.vocabulary)

    def forced_alignment(self, sentences):
        return ForcedAlignment(sentences, self.vocabulary)

    def step(self, feature, token, hidden, cell):
        """The greedy decision for one step: the prediction network fed the
        last piece (`token`; the blank at the start) after the state before it,
        the joint network over its output. Returns the chosen piece (int32), the
        duration index (int32) and the new state."""
        token = int(np.asarray(token))
        output, (hidden, cell) = self.decoder(None if token == self.blank_id else token, (hidden, cell))
        logits = np.asarray(self.joint(feature, output))
        scores = logits[: self.blank_id + 1]
        return (mx.array(np.int32(np.argmax(scores)), mx.int32),
                mx.array(np.int32(np.argmax(logits[self.blank_id + 1:])), mx.int32), hidden, cell)

    def encode(self, samples):
        """The encoder's output for 16 kHz `samples`."""
        return Encoded(*RUNTIME.encode(samples))

    def decode(self, features, *args, **kwargs):
        """Recognises MDCT rows `features` (frames, bands), or (1, frames,
        bands); returns one AlignedResult whose one sentence's tokens are the
        pieces written, untimed (at 0). The same features under the same
        decision function (the word list in force) are decoded once; the
        decode for a `request` (keyword) stops once a later request of the
        same take supersedes it. A decode stopped repeating itself is not
        remembered. Features said to hold `speech` (keyword) are not written
        as nothing: the model, whose text may end before its first piece when
        the sound around a short word outweighs it, writes the piece it finds
        likeliest then. Features said to end in the speaker's pause
        (`ends_in_pause`) may hold a phrase said twice. A `digest` (keyword)
        made of the features before (`takes.digest`) stands for them: they
        are read only when their text is not remembered."""
        made = kwargs.get("digest")
        values = None if made is not None else _rows_of(features)
        request = kwargs.get("request")
        speech = bool(kwargs.get("speech"))
        ends_in_pause = bool(kwargs.get("ends_in_pause"))
        decision = (self, self.__dict__.get("step"), _HOLDS_SPEECH if speech else None,
                    _ENDS_IN_PAUSE if ends_in_pause else None)
        return _STRETCHES.decoded(made or digest(values), decision,
                                  lambda waited: self._decoded(_rows_of(features) if values is None else values,
                                                               request, waited, speech, ends_in_pause),
                                  keep=lambda result: result[0].looped is None)

    def _decoded(self, values, request, waited, speech=False, ends_in_pause=False):
        """Decodes `values`; for a superseded `request` it stops with
        Superseded, unless another request waits for this decode. A decode
        that starts repeating itself is stopped and answers with the text
        before the loop, the loop named in its result's `looped`."""
        rate = self.preprocessor_config.sample_rate
        samples = sound_of(values)
        if not _stretches.has_sound(samples, rate):
            return [AlignedResult([])]
        if request is not None and not waited():
            request.check()
        sounding_seconds = _stretches.sounding(samples, rate).sum() * _stretches.FRAME_SECONDS
        limit = piece_limit(sounding_seconds)
        guard = LoopGuard(limit, SAID_TWICE if ends_in_pause else CUT_IN_SOUND, fewest_pieces(sounding_seconds))
        encoded = self.encode(samples)
        token, hidden, cell, pieces, looped = self.blank_id, DecoderState(encoded, limit), None, [], None
        try:
            while looped is None:
                if request is not None and not waited():
                    request.check()
                chosen, _duration, following, cell = self.step(encoded, token, hidden, cell)
                _released(hidden, keeping=following)
                hidden = following
                chosen = int(np.asarray(chosen))
                if chosen == self.blank_id and speech and not pieces:
                    chosen = int(np.argmax(np.asarray(self.joint(encoded, following.scores))[: self.blank_id]))
                if chosen == self.blank_id:
                    looped = guard.ended()
                    break
                pieces.append(self.vocabulary[chosen])
                looped = guard.add(chosen, pieces[-1])
                token = chosen
        finally:
            _released(hidden)
            encoded.release()
        if encoded.handle is not None:
            # What the decode held goes now, not with the next request.
            RUNTIME.request({"op": "free"})
        if looped is not None:
            del pieces[looped.kept:]
        return [AlignedResult([AlignedSentence([AlignedToken(piece.replace(WORD_START, " "), 0.0, 0.0)
                                                for piece in pieces])], looped)]

    def _stretch_text(self, samples, request=None, rows=None, made=None, ends_in_pause=True):
        """The written text of one stretch of speech; an open end is decoded
        for `request` alone. `rows`, when given, are the front end's rows of
        `samples`, already made; `made`, when given, is their digest, and
        they are made only when the text is not remembered. `ends_in_pause`
        says whether the speaker paused at its end (else the sound was cut
        off)."""
        if rows is None and made is not None:
            features = _Unmade(lambda: self._features(samples)[None])
        else:
            features = mx.array((self._features(samples) if rows is None else rows)[None])
        result = self.decode(features, request=request, speech=True, ends_in_pause=ends_in_pause, digest=made)[0]
        if result.looped is not None:
            again = self._decoded_before_silence(samples, request, ends_in_pause)
            # Of two decodes that went astray, the one that kept more.
            if again.looped is None or again.looped.kept >= result.looped.kept:
                result = again
        return _written([token.text.replace(" ", WORD_START) for sentence in result.sentences
                         for token in sentence.tokens])

    def _decoded_before_silence(self, samples, request, ends_in_pause):
        """The decode of a stretch that went astray (looped or gave up), again
        with the speaker falling silent after it, judged as the stretch was."""
        silence = np.zeros(int(SILENCE_AFTER_A_LOOP_SECONDS * self.preprocessor_config.sample_rate), np.float32)
        features = self._features(np.concatenate([samples, silence]))
        return self.decode(mx.array(features[None]), request=request, speech=True, ends_in_pause=ends_in_pause)[0]

    def _features(self, samples):
        return np.asarray(get_logmel(samples, self.preprocessor_config), dtype=np.float32)

    def generate(self, audio, abandoned=None, **_options):
        """The text of a take: `audio` is a WAV file's path, or its bytes.
        Once `abandoned` (an Event) is set, the take is answered with what is
        decoded by then, as a superseded one is."""
        from mlx_audio.stt.utils import load_take
        rate = self.preprocessor_config.sample_rate
        samples = load_take(audio if isinstance(audio, (bytes, bytearray, memoryview)) else str(audio), rate)
        # The digital silence at the two ends (exact zeros, as a microphone
        # stream may hold before and after the sound) is not measured. Times
        # still count from the take's start.
        lead, trail = samples.silent_ends()
        samples = samples.cut(lead, samples.size - trail)
        request = _REQUESTS.begin(samples, abandoned)
        sentences = []
        try:
            take = _HEARD.take(samples, rate, RUNTIME.voice)
            stretches = take.stretches()
            texts = []
            for index, (start, end) in enumerate(stretches):
                # The model hears the speech of a stretch with a short margin
                # around it; a stretch of the speaker's pause or the room's
                # noise alone is not decoded: a model asked to write something
                # may invent it.
                window = take.window(start, end)
                if window is None:
                    continue
                is_open_end = index == len(stretches) - 1
                # Made floats only where it is read: a long take's finished
                # stretches are found by their digests.
                heard = samples.cut(*window)
                span = take.sounding_span(*window)
                ends_in_pause = window[1] < samples.size or samples.size / float(rate) - span[1] >= CUT_IN_SOUND_SECONDS
                try:
                    # A later request of the take, or none at all once its
                    # client has gone, reads what is left.
                    request.check()
                    if is_open_end or window[1] > take.measured:
                        text = self._stretch_text(heard, request if is_open_end else None, ends_in_pause=ends_in_pause)
                    else:
                        rows, made = None, take.digests.get(window)
                        if made is None:
                            rows = self._features(heard)
                            made = take.digests[window] = digest(rows)
                        text = self._stretch_text(heard, rows=rows, made=made)
                except Superseded:
                    break
                texts.append((text, span))
            for text, (first, last) in joined(texts):
                sentences += _timed_sentences(spoken(text), first + lead / float(rate), last + lead / float(rate))
        finally:
            _REQUESTS.end(request)
        if not sentences:
            # A take of silence still asks the runtime, so that one that cannot
            # run never answers with an empty text as if nothing was said.
            RUNTIME.check()
        return AlignedResult(_take_end.closed(sentences))
