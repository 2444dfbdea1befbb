// A bare page with the kit's dialog and toast, for driving them alone.
import { showDialog, askChoice } from '../../src/kit/dialog.js';

window.results = [];
window.openDialog = (options) => showDialog(options).then((result) => window.results.push(result));
window.openChoice = (text, buttons) => askChoice(text, buttons).then((index) => window.results.push(index));
