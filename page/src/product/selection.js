// The selected transition: -1 for all transitions (the shared curve), else one transition's index.
// It lives as long as the page.

let selected = -1;

// The selection, falling back to -1 whenever it is not below the number of transitions.
export function selectedTransition(count) {
  if (!(selected < count)) selected = -1;
  return selected;
}

export function selectTransition(index) {
  selected = Number.isInteger(index) && index >= 0 ? index : -1;
}
